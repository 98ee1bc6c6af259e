// What libblkid and Varnel's own checks make of sources that are not a FAT volume, as real
// tools write them: the identification and the sentence a user gets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "fixtures/TempDir.h"
#include "fixtures/ToolProcess.h"
#include "fixtures/VarnelRun.h"
#include "volume/SourceIdentity.h"

namespace {

// Each entry of kCases builds one source image in a fresh temporary directory. The parameterised
// test gives it to IdentifySource and DescribeUnusableContent in process and then, unless the
// entry is a readable volume, to the `list` command, so both routes must produce the same
// sentence. The tests after it build their own sources for what the table does not express: images
// cut short, label and serial, a byte range inside a larger file, and a path that does not exist.
constexpr uintmax_t kMiB = 1024 * 1024;

// Looks in fixed directories instead of PATH, so tools in the sbin directories are found even for
// a user whose PATH leaves them out. A tool installed anywhere else counts as missing, and its
// case is skipped.
bool HaveTool(const std::string& name) {
    for (const char* dir : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
        if (std::filesystem::exists(std::string(dir) + name)) return true;
    }
    return false;
}

// Opening the stream truncates whatever was at the path, so the resize grows the file from nothing
// and every byte reads as zero. Reusing a path therefore carries nothing over from the image
// before.
void MakeSized(const std::string& path, uintmax_t size) {
    std::ofstream(path, std::ios::binary).close();
    std::filesystem::resize_file(path, size);
}

struct SourceCase {
    const char* name;
    const char* tool;  // needed to build the image; nullptr for none
    // Called with a path where no file exists yet; dir is for extra input files, such as the tree
    // the ISO image is made from.
    std::function<void(const std::string& path, const TempDir& dir)> make;
    SourceContent content;
    const char* type;
    const char* typeName;
    const char* message;  // after the path; "" for a readable volume
};

const SourceCase kCases[] = {
    {"Ntfs", "mkfs.ntfs",
     [](const std::string& p, const TempDir&) {
         MakeSized(p, 8 * kMiB);
         RunToolOrFail({"mkfs.ntfs", "-F", "-Q", "-q", p});
     },
     SourceContent::FileSystem, "ntfs", "NTFS",
     ": this is an NTFS volume; Varnel reads FAT12, FAT16, FAT32 and exFAT"},
    {"Ext4", "mkfs.ext4",
     [](const std::string& p, const TempDir&) {
         MakeSized(p, 8 * kMiB);
         RunToolOrFail({"mkfs.ext4", "-q", "-F", p});
     },
     SourceContent::FileSystem, "ext4", "ext4",
     ": this is an ext4 volume; Varnel reads FAT12, FAT16, FAT32 and exFAT"},
    {"Iso9660", "xorriso",
     [](const std::string& p, const TempDir& dir) {
         // The tree is a directory beside the image, not around it, so the image does not become
         // part of its own input. xorriso creates the output file itself, hence no MakeSized here.
         const std::string tree = dir / "iso-tree";
         std::filesystem::create_directory(tree);
         std::ofstream(tree + "/README.TXT") << "hello\n";
         RunToolOrFail({"xorriso", "-as", "mkisofs", "-quiet", "-o", p, tree});
     },
     SourceContent::FileSystem, "iso9660", "ISO 9660",
     ": this is an ISO 9660 volume; Varnel reads FAT12, FAT16, FAT32 and exFAT"},
    {"ExFat", "mkfs.exfat",
     [](const std::string& p, const TempDir&) {
         MakeSized(p, 8 * kMiB);
         RunToolOrFail({"mkfs.exfat", p});
     },
     SourceContent::FileSystem, "exfat", "exFAT", ""},
    {"Zeros", nullptr, [](const std::string& p, const TempDir&) { MakeSized(p, 2 * kMiB); },
     SourceContent::AllZero, "", "", ": no file system found (all zero)"},
    {"ZerosBeyondTheCheck", nullptr,
     [](const std::string& p, const TempDir&) { MakeSized(p, 64 * kMiB); }, SourceContent::AllZero,
     "", "", ": no file system found (the first 4.0 MiB are all zero)"},
    {"Random", nullptr,
     [](const std::string& p, const TempDir&) {
         // The fixed seed gives the same 1 MiB on every run, so the bytes cannot resemble a file
         // system in one run and not in the next.
         std::mt19937 random(11);
         std::ofstream out(p, std::ios::binary);
         for (int i = 0; i < 1024 * 1024; ++i) out.put(static_cast<char>(random() & 0xFF));
     },
     SourceContent::Unknown, "", "", ": no file system or partition table found in it"},
    {"Empty", nullptr, [](const std::string& p, const TempDir&) { MakeSized(p, 0); },
     SourceContent::Empty, "", "", " is empty (0 bytes)"},
    {"Fat16", "mkfs.fat",
     [](const std::string& p, const TempDir&) {
         MakeSized(p, 16 * kMiB);
         RunToolOrFail({"mkfs.fat", "-F", "16", "-n", "CARD", p});
     },
     SourceContent::FileSystem, "vfat", "FAT16", ""},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name for the parameter;
// without it, it would dump the struct's raw bytes.
void PrintTo(const SourceCase& c, std::ostream* out) {
    *out << c.name;
}

// The plain TESTs below share this suite name without using the fixture; the Sources/ prefix of
// the instantiation keeps the parameterised suite apart from them.
class SourceIdentification : public testing::TestWithParam<SourceCase> {};

TEST_P(SourceIdentification, NamesWhatTheSourceHolds) {
    const SourceCase& c = GetParam();
    if (c.tool != nullptr && !HaveTool(c.tool)) GTEST_SKIP() << c.tool << " is not installed";
    TempDir dir;
    const std::string path = dir / "card.img";
    c.make(path, dir);
    const SourceIdentity identity = IdentifySource(path);
    EXPECT_EQ(identity.content, c.content);
    EXPECT_EQ(identity.type, c.type);
    EXPECT_EQ(identity.TypeName(), c.typeName);
    // An empty message marks a readable volume, so one field decides this check, the expected
    // description and whether the command line is run at all.
    EXPECT_EQ(identity.IsReadableFileSystem(), *c.message == '\0');
    const std::string expected = *c.message == '\0' ? "" : "card.img" + std::string(c.message);
    EXPECT_EQ(DescribeUnusableContent("card.img", identity), expected);
    if (expected.empty()) return;
    // The command line: the drive command's message, then the same sentence about the source
    // as it was named; the source cannot be used.
    const VarnelRun run = RunVarnelWith({"list", path});
    EXPECT_EQ(run.status, 3);
    // The newlines on both sides require the sentence to be a whole line that follows an earlier
    // one: for the empty source, the path and " is empty (0 bytes)" with nothing more.
    EXPECT_NE(run.err.find("\n" + path + c.message + "\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(Sources, SourceIdentification, testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(SourceIdentification, ATruncatedFatImageSaysHowMuchIsThere) {
    TempDir dir;
    const std::string path = dir / "card.img";
    MakeSized(path, 16 * kMiB);
    RunToolOrFail({"mkfs.fat", "-F", "16", path});
    // The first 4096 bytes keep the boot sector, which still gives 16 MiB as the volume's size;
    // the message sets that against the 4.0 KiB left.
    std::filesystem::resize_file(path, 4096);
    const VarnelRun run = RunVarnelWith({"list", path});
    EXPECT_EQ(run.status, 3);
    // Cut to floppy size, the image counts as a removable disk.
    EXPECT_EQ(run.err,
              "varnel: The file allocation table of this drive cannot be read, so it was not "
              "scanned.\n" +
                  path +
                  " is truncated: it holds 4.0 KiB of the 16 MiB its boot sector gives the "
                  "volume\n");
}

// Cut inside its data area, the image still lists: the FAT and the directories are there, but
// what lay past the cut cannot be read, and the listing says so before it is trusted.
TEST(SourceIdentification, AnImageCutInsideItsDataAreaListsWithANoteOfTheCut) {
    TempDir dir;
    const std::string path = dir / "card.img";
    for (const char* type : {"16", "exfat"}) {
        MakeSized(path, 16 * kMiB);
        // Compared as std::string because == on two const char* would compare addresses, not text.
        if (std::string(type) == "exfat")
            RunToolOrFail({"mkfs.exfat", path});
        else
            RunToolOrFail({"mkfs.fat", "-F", type, path});
        // Half the volume stays, so the status is 0, where the cut to 4096 bytes above gives 3.
        std::filesystem::resize_file(path, 8 * kMiB);
        const VarnelRun run = RunVarnelWith({"list", path});
        EXPECT_EQ(run.status, 0) << type;
        EXPECT_EQ(run.err, "varnel: " + path +
                               " is truncated: it holds 8.0 MiB of the 16 MiB its boot sector "
                               "gives the volume; nothing past its end can be read, so files "
                               "that lie there come out incomplete\n"
                               "varnel: C: no deleted files found\n")
            << type;
        // With -q both lines go, the note of the cut as well as the count of files found.
        EXPECT_EQ(RunVarnelWith({"-q", "list", path}).err, "") << type;
    }
}

TEST(SourceIdentification, FatLabelSerialAndVersion) {
    TempDir dir;
    const std::string path = dir / "card.img";
    // FAT32 needs at least 65525 clusters, about 32 MiB even with clusters of 512 bytes, so a
    // smaller image would not do.
    MakeSized(path, 40 * kMiB);
    RunToolOrFail({"mkfs.fat", "-F", "32", "-n", "HOLIDAY", "-i", "1234ABCD", path});
    const SourceIdentity identity = IdentifySource(path);
    EXPECT_EQ(identity.TypeName(), "FAT32");
    EXPECT_EQ(identity.label, "HOLIDAY");
    EXPECT_EQ(identity.uuid, "1234-ABCD");
    EXPECT_EQ(identity.size, 40 * kMiB);
}

TEST(SourceIdentification, AByteRangeIsProbedOnItsOwn) {
    TempDir dir;
    const std::string fat = dir / "fat.img";
    MakeSized(fat, 2 * kMiB);
    RunToolOrFail({"mkfs.fat", "-F", "12", fat});
    // One MiB of zeros, then the FAT volume: the range at 1 MiB is FAT, the start is zeros.
    const std::string path = dir / "disk.img";
    {
        // The block closes the stream, which flushes it; otherwise the end of the image could
        // still be in the buffer when it is probed.
        std::ofstream out(path, std::ios::binary);
        out << std::string(kMiB, '\0');
        std::ifstream in(fat, std::ios::binary);
        out << in.rdbuf();
    }
    // The arguments after the path are offset and length: this range covers the bytes from 1 MiB
    // to 3 MiB, exactly the FAT volume, and the next one stops just before it.
    EXPECT_EQ(IdentifySource(path, kMiB, 2 * kMiB).TypeName(), "FAT12");
    EXPECT_EQ(IdentifySource(path, 0, kMiB).content, SourceContent::AllZero);
}

TEST(SourceIdentification, AMissingSourceIsUnreadableWithItsError) {
    const SourceIdentity identity = IdentifySource("/nonexistent/card.img");
    EXPECT_EQ(identity.content, SourceContent::Unreadable);
    EXPECT_EQ(identity.error, ENOENT);
    EXPECT_EQ(DescribeUnusableContent("card.img", identity),
              "card.img: cannot be read: No such file or directory");
}

}  // namespace
