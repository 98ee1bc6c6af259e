/*
 * Runs the varnel command line against FAT images and checks its exit status, its messages and the
 * bytes that land in the destination. The parameterized volume tests build an image with mtools
 * for FAT12, FAT16 and FAT32, delete from it, keep a snapshot of it and compare the recovered tree
 * with what was written. The remaining tests use images from FatImageBuilder, where a name can be
 * patched byte by byte, a link can wait in the destination, or nothing has been deleted. Status 0
 * goes with a complete recovery, and 1 with a run that saved only part, or nothing.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "fixtures/ImageFile.h"
#include "fixtures/MtoolsImage.h"
#include "fixtures/TempDir.h"
#include "fixtures/VarnelRun.h"

namespace fs = std::filesystem;

namespace {

// Sizes the buffer from the file's length and reads it in one call. A short read or a failed open
// leaves the stream in a failed state, which the expectation reports with the path; a missing file
// throws from file_size before that.
std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(fs::file_size(path));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(in) << path;
    return bytes;
}

// Every regular file below `root`, by its path relative to it.
std::map<std::string, std::vector<uint8_t>> FilesBelow(const fs::path& root) {
    // A missing root gives an empty map, so a run that created no destination shows up as a failed
    // comparison and not as an exception. Directories without files leave no trace in the result.
    std::map<std::string, std::vector<uint8_t>> files;
    if (!fs::exists(root)) return files;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (item.is_regular_file()) {
            files[fs::relative(item.path(), root).string()] = ReadAll(item.path());
        }
    }
    return files;
}

// One FAT type and image size to run each volume test on; the name becomes the suffix of the
// test's name.
struct VolumeCase {
    const char* name;
    FatType type;
    unsigned sizeMiB;
};

// A volume written and emptied by mtools: deleted files with long and non-ASCII names in live
// directories, a directory tree removed with mdeltree, and two deleted 8.3 files that differ
// only in the first character the deletion took.
class CliRecover : public testing::TestWithParam<VolumeCase> {
  protected:
    // The steps build on each other: directories before their files, all writing before the
    // deletions, and the snapshot last, so that before_ holds the image exactly as varnel gets it.
    // Strand.jpg is neither deleted nor listed in written_, so a recovery that also saved live
    // files would fail the comparison. MEMO.TXT and DEMO.TXT both become _EMO.TXT once deleted;
    // the first one written keeps that name and the second is expected as "_EMO (2).TXT".
    void SetUp() override {
        image_.Mmd("/Fotos");
        image_.McopyBytes(written_.at("Fotos/Hochzeit Café.jpg"), "/Fotos/Hochzeit Café.jpg");
        image_.McopyBytes(PatternBytes(3000, 2), "/Fotos/Strand.jpg");
        image_.Mmd("/Urlaub 2025");
        image_.McopyBytes(written_.at("Urlaub 2025/Tag 1.jpg"), "/Urlaub 2025/Tag 1.jpg");
        image_.Mmd("/Urlaub 2025/Videos");
        image_.McopyBytes(written_.at("Urlaub 2025/Videos/Sonnenuntergang.mp4"),
                          "/Urlaub 2025/Videos/Sonnenuntergang.mp4");
        image_.McopyBytes(written_.at("_EMO.TXT"), "/MEMO.TXT");
        image_.McopyBytes(written_.at("_EMO (2).TXT"), "/DEMO.TXT");
        image_.Mdel("/Fotos/Hochzeit Café.jpg");
        image_.Mdeltree("/Urlaub 2025");
        image_.Mdel("/MEMO.TXT");
        image_.Mdel("/DEMO.TXT");
        before_ = ReadAll(image_.Path());
    }

    // Puts the subcommand, image and destination in front of the caller's arguments, which
    // therefore hold just the selection and options.
    VarnelRun Recover(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"recover", image_.Path(), "--to", Destination()});
        return RunVarnelWith(arguments);
    }
    std::string Destination() const { return dir_ / "recovered"; }

    // Must stay declared before image_, whose initializer places the volume file inside this
    // directory.
    TempDir dir_;
    MtoolsImage image_ =
        MtoolsImage::MakeFatImage(dir_ / "volume.img", GetParam().type, GetParam().sizeMiB);
    // What was written, by the path it is recovered to.
    const std::map<std::string, std::vector<uint8_t>> written_ = {
        {"Fotos/Hochzeit Café.jpg", PatternBytes(9000, 1)},
        {"Urlaub 2025/Tag 1.jpg", PatternBytes(5000, 3)},
        {"Urlaub 2025/Videos/Sonnenuntergang.mp4", PatternBytes(12345, 4)},
        {"_EMO.TXT", Bytes("memo\n")},
        {"_EMO (2).TXT", Bytes("demo text\n")},
    };
    // The image's bytes after SetUp; tests compare against them to prove that recovering never
    // wrote to the source.
    std::vector<uint8_t> before_;
};

TEST_P(CliRecover, AllRebuildsTheFoundTreeWithTheWrittenBytes) {
    const VarnelRun run = Recover({"--all"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("varnel: The recovered files are in:\n" + Destination()),
              std::string::npos)
        << run.err;
    // Map equality checks paths and contents together, so a missing, additional or misnamed file
    // fails as well as a wrong byte.
    EXPECT_EQ(FilesBelow(Destination()), written_);
    EXPECT_EQ(ReadAll(image_.Path()), before_) << "the scanned image changed";
}

TEST_P(CliRecover, ASecondRunWritesNothingAndSaysSo) {
    ASSERT_EQ(Recover({"--all"}).status, 0);
    const fs::path first = fs::path(Destination()) / "_EMO.TXT";
    // The temporary stream closes at the end of this statement, so the new text is on disk before
    // the second run starts.
    std::ofstream(first, std::ios::binary | std::ios::trunc) << "changed by the user";

    const VarnelRun again = Recover({"--all", "--verbose"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find(
                  "varnel: Some files were not saved: files of the same names are already in\n"),
              std::string::npos)
        << again.err;
    EXPECT_NE(again.out.find("a file of that name already exists"), std::string::npos);
    EXPECT_EQ(ReadAll(first), Bytes("changed by the user"));
    // The unchanged count shows that the second run did not dodge the clash by adding further
    // numbered copies.
    EXPECT_EQ(FilesBelow(Destination()).size(), written_.size());
    EXPECT_EQ(ReadAll(image_.Path()), before_);
}

TEST_P(CliRecover, EntriesByPathAndByIndex) {
    const VarnelRun list = RunVarnelWith({"list", "--format", "csv", image_.Path()});
    ASSERT_EQ(list.status, 0) << list.err;
    // The index of the deleted directory, as the listing gives it: the third field.
    const size_t row = list.out.find(",deleted-dir,Urlaub 2025,");
    ASSERT_NE(row, std::string::npos) << list.out;
    // `row` is at the comma that ends the index field. Searching backwards finds the end of the
    // previous line; if there were none, npos + 1 wraps to 0, the start of the output. From
    // "C,,12" the last comma is at 2, so the index is "12".
    const size_t lineStart = list.out.rfind('\n', row) + 1;
    const std::string fields = list.out.substr(lineStart, row - lineStart);  // "C,,12"
    const std::string index = fields.substr(fields.rfind(',') + 1);

    const VarnelRun run = Recover({"/Fotos/Hochzeit Café.jpg", index, "--verbose"});
    EXPECT_EQ(run.status, 0) << run.err;
    // A chosen entry lands directly in the destination: the photo loses its parent Fotos, while
    // the directory keeps its own name and brings its whole subtree.
    const std::map<std::string, std::vector<uint8_t>> expected = {
        {"Hochzeit Café.jpg", written_.at("Fotos/Hochzeit Café.jpg")},
        {"Urlaub 2025/Tag 1.jpg", written_.at("Urlaub 2025/Tag 1.jpg")},
        {"Urlaub 2025/Videos/Sonnenuntergang.mp4",
         written_.at("Urlaub 2025/Videos/Sonnenuntergang.mp4")},
    };
    EXPECT_EQ(FilesBelow(Destination()), expected);
    EXPECT_NE(run.out.find("/Fotos/Hochzeit Café.jpg -> Hochzeit Café.jpg: recovered"),
              std::string::npos)
        << run.out;
}

// A shell pattern, as a user quotes it, in another case and without the leading '/'.
TEST_P(CliRecover, EntriesByPattern) {
    const VarnelRun run = Recover({"urlaub 2025/*.JPG", "--verbose"});
    EXPECT_EQ(run.status, 0) << run.err;
    // A file matched by a pattern is also saved without its parent directory.
    const std::map<std::string, std::vector<uint8_t>> expected = {
        {"Tag 1.jpg", written_.at("Urlaub 2025/Tag 1.jpg")}};
    EXPECT_EQ(FilesBelow(Destination()), expected);
}

TEST_P(CliRecover, TheScannedImageIsNoDestination) {
    // The destination is a path below the image file itself, so the run has to be refused with the
    // image left unchanged.
    const VarnelRun run =
        RunVarnelWith({"recover", image_.Path(), "--to", image_.Path() + "/inside", "--all"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("You cannot save the files to the drive where they were located."),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ReadAll(image_.Path()), before_);
}

INSTANTIATE_TEST_SUITE_P(Volumes, CliRecover,
                         testing::Values(VolumeCase{"Fat12", FatType::Fat12, 2},
                                         VolumeCase{"Fat16", FatType::Fat16, 16},
                                         VolumeCase{"Fat32", FatType::Fat32, 40}),
                         [](const testing::TestParamInfo<VolumeCase>& p) {
                             return std::string(p.param.name);
                         });

// ---- Names read off the disk that must not lead out of the destination -------------------

// A deleted directory with a file in it, whose long name `mangle` may then rewrite in its
// long-name slot. The walk takes a deleted entry's long name only when it starts with the
// character the short name lost, so the first character stays.
FatImageBuilder DeletedDirectory(const std::string& name, char16_t secondUnit) {
    // The long-name slot nearest the short entry is the 32 bytes just before it and holds the
    // name's first characters. Its byte 0 is the sequence number and bytes 1 and 2 the first
    // UTF-16 unit, so the second unit is at 3 and 4, low byte first. With "ab" and u'/' the stored
    // name becomes "a/". The patch comes after the deletion, and needs a name that was given a
    // long-name slot.
    FatImageBuilder b(FatType::Fat12);
    b.AddDirectory("/" + name);
    b.AddFile("/" + name + "/secret.txt", "inside");
    b.DeleteTree("/" + name);
    if (secondUnit != 0) {
        const size_t slot = b.Locate("/" + name).imageOffset - 32;
        b.Image()[slot + 3] = static_cast<uint8_t>(secondUnit);
        b.Image()[slot + 4] = static_cast<uint8_t>(secondUnit >> 8);
    }
    return b;
}

// Repeats a whole string, since a character such as é takes two bytes in UTF-8 and the fill
// constructor of std::string repeats only single bytes.
std::string Repeated(const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

// A directory name to build, and the unit to patch in as its second character; 0 leaves the name
// as built.
struct UnsafeNameCase {
    const char* what;
    std::string name;
    char16_t secondUnit;
};

class CliRecoverUnsafeName : public testing::TestWithParam<UnsafeNameCase> {};

TEST_P(CliRecoverUnsafeName, StaysInsideTheDestination) {
    ImageFile image(DeletedDirectory(GetParam().name, GetParam().secondUnit));
    // The destination sits one level below a directory of its own, so a file escaping to the
    // parent is counted there, while the image file lies outside that count.
    const fs::path parent = image.Directory().path() / "out";
    const fs::path destination = parent / "recovered";
    fs::create_directory(parent);
    const VarnelRun run =
        RunVarnelWith({"recover", image.Path(), "--to", destination.string(), "--all"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("cannot be used; its files go to \"DIR_"), std::string::npos) << run.err;
    const auto files = FilesBelow(destination);
    ASSERT_EQ(files.size(), 1u);
    // rfind with position 0 matches only at the start, making this a prefix test: the file must be
    // below the substitute directory.
    EXPECT_EQ(files.begin()->first.rfind("DIR_", 0), 0u) << files.begin()->first;
    EXPECT_EQ(files.begin()->second, Bytes("inside"));
    EXPECT_EQ(FilesBelow(parent).size(), 1u) << "something was written beside the destination";
}

INSTANTIATE_TEST_SUITE_P(
    Names, CliRecoverUnsafeName,
    testing::Values(UnsafeNameCase{"Slash", "ab", u'/'},
                    // 129 units in 10 slots, 257 bytes in UTF-8: longer than a name may be.
                    UnsafeNameCase{"Overlong", "a" + Repeated("\u00e9", 128), 0}),
    [](const testing::TestParamInfo<UnsafeNameCase>& p) { return std::string(p.param.what); });

// DOCS and SUB stay live and only their files are deleted, so recovery has to go through "DOCS",
// which is already a link to another directory. The file in SUB checks that deeper paths don't
// pass through the link either. The refusal gives status 1 but doesn't stop the run: TOP.TXT is
// still saved, as _OP.TXT because deletion took its first character.
TEST(CliRecoverLinks, ADirectoryLinkInTheDestinationIsNotFollowed) {
    FatImageBuilder b(FatType::Fat12);
    b.AddDirectory("/DOCS");
    b.AddFile("/DOCS/Report.txt", "report");
    b.AddDirectory("/DOCS/SUB");
    b.AddFile("/DOCS/SUB/deep.txt", "deep");
    b.DeleteFile("/DOCS/SUB/deep.txt");
    b.AddFile("/TOP.TXT", "top");
    b.DeleteFile("/DOCS/Report.txt");
    b.DeleteFile("/TOP.TXT");
    ImageFile image(b);
    const fs::path elsewhere = image.Directory().path() / "elsewhere";
    const fs::path destination = image.Directory().path() / "recovered";
    fs::create_directories(elsewhere);
    fs::create_directories(destination);
    fs::create_directory_symlink(elsewhere, destination / "DOCS");

    const VarnelRun run =
        RunVarnelWith({"recover", image.Path(), "--to", destination.string(), "--all"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("symbolic link"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_EQ(ReadAll(destination / "_OP.TXT"), Bytes("top"));
}

TEST(CliRecoverNothing, AVolumeWithoutDeletedFilesIsReported) {
    FatImageBuilder b(FatType::Fat12);
    ImageFile image(b);
    TempDir out;
    const VarnelRun run = RunVarnelWith({"recover", image.Path(), "--to", out / "r", "--all"});
    EXPECT_EQ(run.status, 1);  // nothing found on the empty floppy
    // Other failures also end with status 1, so the message is what identifies this one.
    EXPECT_NE(run.err.find("no found files"), std::string::npos) << run.err;
}

}  // namespace
