// exFAT volumes made by mkfs.exfat (exfatprogs) and written and deleted through the FUSE exFAT
// driver on a loop device, then scanned and recovered, and cross-checked with The Sleuth Kit:
// what Varnel recovers byte for byte against what `icat` gets back of every file
// `fls -r -d` lists. Needs root, /dev/fuse, a loop device, mount.exfat-fuse and mkfs.exfat;
// skipped cleanly without them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "exfat/ExfatVolume.h"
#include "fixtures/ExfatImageBuilder.h"
#include "fixtures/FatImageBuilder.h"
#include "fixtures/FileBytes.h"
#include "fixtures/FuseLoopVolume.h"
#include "fixtures/ImageFile.h"
#include "fixtures/LoopDevice.h"
#include "fixtures/PartitionTableBytes.h"
#include "fixtures/ScannedDrive.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolProcess.h"
#include "fixtures/VarnelRun.h"
#include "scan/EntryChecks.h"
#include "scan/EntryPaths.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

bool HaveTool(const char* name) {
    return RunTool({"which", name}).exitCode == 0;
}

// What fls -r -d -p lists as deleted regular files: path -> inode.
std::map<std::string, uint64_t> DeletedByTsk(const std::string& image) {
    std::map<std::string, uint64_t> found;
    const std::regex line(R"(^r/r \* (\d+)(?:\(realloc\))?:\t(.*)$)");
    for (const std::string& text : SplitLines(RunTool({"fls", "-r", "-d", "-p", image}).out)) {
        std::smatch m;
        if (std::regex_match(text, m, line)) found.emplace(m[2].str(), std::stoull(m[1].str()));
    }
    return found;
}

Bytes Icat(const std::string& image, uint64_t inode) {
    const std::string out = RunTool({"icat", image, std::to_string(inode)}).out;
    return Bytes(out.begin(), out.end());
}

struct Scenario {
    const char* name;
    uint32_t sectorSize;
};

class ExfatThroughFuse : public testing::TestWithParam<Scenario> {};

// Contiguous files, two files made fragmented by interleaved writes, a deleted tree, a renamed
// file, long non-ASCII names and an empty file, written and deleted by the FUSE driver. The
// photos are JPEGs: a ".jpg" whose bytes are not is rated "fair".
TEST_P(ExfatThroughFuse, DeletedFilesComeBackExactly) {
    TempDir dir;
    const std::string image = dir / "card.img";
    std::map<std::string, Bytes> deleted;  // what was deleted, by path without the leading '/'
    std::map<std::string, Bytes> fragmented;
    const Bytes moved = RandomBytes(6000, 10);
    {
        MakeEmptyImage(image, 24u << 20);
        FuseLoopVolume v(image, dir / "mnt", ExfatFuseDriver(),
                         {.sectorSize = GetParam().sectorSize});
        if (!v.Mounted())
            GTEST_SKIP() << "needs root, /dev/fuse, a loop device, exfatprogs and exfat-fuse";
        const std::string longName =
            "Grüße aus Köln – Ein sehr langer Dateiname mit Umlauten äöü ÄÖÜ ß 東京 "
            "Москва Ελλάδα.jpg";
        deleted["photo 1.jpg"] = JpegLikeBytes(150000, 1);
        deleted[longName] = JpegLikeBytes(70000, 2);
        deleted["empty.txt"] = {};
        deleted["Trip/Day 1/beach.jpg"] = JpegLikeBytes(40000, 3);
        deleted["Trip/notes.txt"] = RandomBytes(1234, 4);
        deleted["Trip/Day 1/deeper/x.bin"] = RandomBytes(9000, 5);
        fs::create_directories(v.Path("Trip/Day 1/deeper"));
        for (const auto& [path, bytes] : deleted) WriteFileBytes(v.Path(path), bytes);
        // Interleaved writes: each file's clusters alternate with the other's.
        {
            std::ofstream a(v.Path("frag a.bin"), std::ios::binary);
            std::ofstream b(v.Path("frag b.bin"), std::ios::binary);
            const Bytes pa = RandomBytes(16 * 8192, 6), pb = RandomBytes(16 * 8192, 7);
            for (size_t k = 0; k < 16; ++k) {
                a.write(reinterpret_cast<const char*>(pa.data() + k * 8192), 8192);
                a.flush();
                b.write(reinterpret_cast<const char*>(pb.data() + k * 8192), 8192);
                b.flush();
            }
            fragmented["frag a.bin"] = pa;
            deleted["frag b.bin"] = pb;
        }
        WriteFileBytes(v.Path("keep.bin"), RandomBytes(5000, 8));
        WriteFileBytes(v.Path("old name.txt"), RandomBytes(3000, 9));
        fs::rename(v.Path("old name.txt"),
                   v.Path("a much longer new name that needs more entries.txt"));
        // Moved into another directory, then deleted: the old set and the new one both stay.
        fs::create_directories(v.Path("Kept"));
        WriteFileBytes(v.Path("to move.bin"), moved);
        fs::rename(v.Path("to move.bin"), v.Path("Kept/moved.bin"));
        fs::remove(v.Path("Kept/moved.bin"));
        for (const auto& [path, bytes] : deleted)
            if (path.find('/') == std::string::npos) fs::remove(v.Path(path));
        fs::remove_all(v.Path("Trip"));
        v.Finish();
    }

    ScannedDrive d;
    d.BindFile(image);
    d.Rescan();
    ASSERT_TRUE(d.messages.messages.empty()) << testing::PrintToString(d.messages.Texts());
    ASSERT_NE(d.doc.VolumeAs<ExfatVolume>(), nullptr);
    // mkfs.exfat's checksums and up-case table are read as the format defines them.
    EXPECT_EQ(d.doc.VolumeAs<ExfatVolume>()->bootChecksumFailed, 0);
    EXPECT_EQ(d.doc.VolumeAs<ExfatVolume>()->upcaseFallback, 0);
    const FoundEntryArray& entries = d.Entries();
    const std::vector<std::string> paths = AllEntryPaths(entries);
    std::map<std::string, int> listed;
    for (int i = 1; i < entries.GetSize(); ++i)
        if (entries[i].kind == KIND_FILE) listed[paths[static_cast<size_t>(i)].substr(1)] = i;

    EXPECT_EQ(listed.count("old name.txt"), 0u) << "a rename is no delete";
    EXPECT_EQ(listed.count("keep.bin"), 0u);
    // One file under one of its names.
    ASSERT_EQ(listed.count("to move.bin") + listed.count("Kept/moved.bin"), 1u);
    const int movedIndex =
        listed.count("to move.bin") ? listed["to move.bin"] : listed["Kept/moved.bin"];
    EXPECT_EQ(entries[movedIndex].rating, RATING_GOOD);

    TempDir out;
    int varnelExact = 0;
    for (const auto& [path, bytes] : deleted) {
        ASSERT_TRUE(listed.count(path)) << path << "\n" << testing::PrintToString(d.Outline());
        const FoundEntry& r = entries[listed[path]];
        EXPECT_EQ(r.size, bytes.size()) << path;
        const bool contiguous = path != "frag b.bin";
        // The FUSE driver clears the chain of a fragmented file: never good then. An empty
        // file has nothing to recover.
        const uint8_t rating = bytes.empty() ? RATING_EMPTY
                               : contiguous  ? RATING_GOOD
                                             : RATING_FAIR;
        EXPECT_EQ(r.rating, rating) << path;
        d.Recover(listed[path], out.path().string());
        const bool exact = ReadFileBytes(out.path() / std::string(r.name)) == bytes;
        if (exact) ++varnelExact;
        // A file rated good must come back as it was.
        if (r.rating == RATING_GOOD) {
            EXPECT_TRUE(exact) << path;
        }
    }

    d.Recover(movedIndex, out.path().string());
    EXPECT_EQ(ReadFileBytes(out.path() / std::string(entries[movedIndex].name)), moved);

    int tskExact = 0;
    const auto tsk = DeletedByTsk(image);
    for (const auto& [path, inode] : tsk) {
        const auto written = deleted.find(path);
        if (written != deleted.end() && Icat(image, inode) == written->second) ++tskExact;
    }
    std::cout << "[ figures ] " << GetParam().name << ": deleted " << deleted.size()
              << ", Varnel byte-identical " << varnelExact << ", fls -r -d lists " << tsk.size()
              << ", icat byte-identical " << tskExact << "\n";
    EXPECT_GE(varnelExact, tskExact);
}

INSTANTIATE_TEST_SUITE_P(Sectors, ExfatThroughFuse,
                         testing::Values(Scenario{"512-byte sectors", 512},
                                         Scenario{"4096-byte sectors", 4096}),
                         [](const auto& p) {
                             return std::string(p.param.sectorSize == 512 ? "Sector512"
                                                                          : "Sector4096");
                         });

// A card formatted with 512-byte sectors behind a USB bridge that shows the card in 4096-byte
// logical sectors (a loop device of 4096-byte sectors over its image): it is read as the image
// is, where it was refused as a damaged FAT boot sector.
TEST(ExfatOn4KnDevice, AVolumeOf512ByteSectorsIsRead) {
    TempDir dir;
    const std::string image = dir / "card.img";
    MakeEmptyImage(image, 24u << 20);
    {
        FuseLoopVolume v(image, dir / "mnt", ExfatFuseDriver(), {.sectorSize = 512});
        if (!v.Mounted())
            GTEST_SKIP() << "needs root, /dev/fuse, a loop device, exfatprogs and exfat-fuse";
        WriteFileBytes(v.Path("kept.bin"), RandomBytes(9000, 1));
        WriteFileBytes(v.Path("photo.jpg"), JpegLikeBytes(150000, 2));
        fs::remove(v.Path("photo.jpg"));
        v.Finish();
    }
    const VarnelRun onImage = RunVarnelWith({"list", image, "-f", "json"});
    ASSERT_EQ(onImage.status, 0) << onImage.err;
    ASSERT_NE(onImage.out.find("photo.jpg"), std::string::npos) << onImage.out;
    LoopDevice loop(image, 4096);
    if (loop.device.empty()) GTEST_SKIP() << "no loop device free";
    const VarnelRun onDevice = RunVarnelWith({"list", loop.device, "-f", "json"});
    const VarnelRun info = RunVarnelWith({"info", loop.device});
    TempDir out;
    const VarnelRun recovered = RunVarnelWith({"recover", "--all", loop.device, "--to", out / "x"});
    loop.Detach();
    EXPECT_EQ(onDevice.status, 0) << onDevice.err;
    EXPECT_EQ(onDevice.out, onImage.out);
    EXPECT_NE(info.out.find("512"), std::string::npos) << info.out;
    EXPECT_EQ(recovered.status, 0) << recovered.err;
    EXPECT_EQ(ReadFileBytes(out.path() / "x" / "photo.jpg"), JpegLikeBytes(150000, 2));
}

}  // namespace

namespace {

// An exFAT volume of the builder placed at 1 MiB behind a partition table.
std::vector<uint8_t> PartitionedImage(const ExfatImageBuilder& b, bool gpt) {
    constexpr uint32_t kStart = 2048;
    std::vector<uint8_t> image(size_t{kStart} * 512 + b.Image().size() + 64 * 512, 0);
    std::copy(b.Image().begin(), b.Image().end(), image.begin() + size_t{kStart} * 512);
    const auto sectors = static_cast<uint32_t>(b.Image().size() / 512);
    if (gpt) {
        WriteGpt(image, 512, {{GPT_TYPE_BASIC_DATA, kStart, kStart + sectors - 1}});
    } else {
        WriteMbrEntry(image, 0, 0, 0x07, kStart, sectors);
        WriteMbrEntry(image, 0, 1, MBR_TYPE_LINUX, kStart + sectors, 32);
        WriteBootSignature(image, 0);
    }
    return image;
}

// What `varnel info` and `fsstat` say of the same field.
std::string InfoField(const std::string& info, const std::string& name) {
    const std::regex field("  " + name + ": ([^\n]*)");
    std::smatch m;
    return std::regex_search(info, m, field) ? m[1].str() : "";
}

std::string FsstatField(const std::string& fsstat, const std::string& pattern) {
    std::smatch m;
    return std::regex_search(fsstat, m, std::regex(pattern)) ? m[1].str() : "";
}

TEST(ExfatPartitions, AnExfatPartitionInsideMbrOrGptIsADriveOfItsOwn) {
    ExfatImageBuilder b;
    b.AddFile("/inside.bin", RandomBytes(7000, 21));
    b.Delete("/inside.bin");
    for (bool gpt : {false, true}) {
        TempDir dir;
        const std::string path = dir / "disk.img";
        WriteFileBytes(path, PartitionedImage(b, gpt));
        ScannedDrive d;
        d.BindFile(path);
        d.Rescan();
        EXPECT_TRUE(d.messages.messages.empty()) << gpt;
        ASSERT_NE(d.doc.VolumeAs<ExfatVolume>(), nullptr) << gpt;
        EXPECT_GT(d.Find("inside.bin"), 0) << gpt;
    }
}

// `varnel info` against `fsstat -o` on the volume that starts `offset` sectors into the image.
void ExpectInfoAgreesWithFsstat(const std::string& path, uint64_t offset) {
    const VarnelRun run = RunVarnelWith({"info", path});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string fsstat = RunToolOrFail({"fsstat", "-o", std::to_string(offset), path});
    EXPECT_EQ(InfoField(run.out, "fatType"), "exFAT");
    // fsstat writes each byte of the serial number in hex without its leading zero: Varnel's
    // "6BAD-D100" is fsstat's "6bad-d10".
    const auto asFsstat = [](std::string serial) {
        serial.erase(std::remove(serial.begin(), serial.end(), '-'), serial.end());
        std::string text;
        for (size_t at = 0; at + 2 <= serial.size(); at += 2) {
            if (at == 4) text += '-';
            char byte[3];
            std::snprintf(byte, sizeof byte, "%lx", std::stoul(serial.substr(at, 2), nullptr, 16));
            text += byte;
        }
        return text;
    };
    EXPECT_EQ(asFsstat(InfoField(run.out, "serialNumber")),
              FsstatField(fsstat, "Volume Serial Number: (\\S+)"));
    EXPECT_EQ(InfoField(run.out, "volumeLabel"),
              FsstatField(fsstat, "Volume Label \\(from root directory\\): ([^\n]*)"));
    EXPECT_EQ(InfoField(run.out, "bytesPerSector"), FsstatField(fsstat, "Sector Size: (\\d+)"));
    EXPECT_EQ(InfoField(run.out, "bytesPerCluster"), FsstatField(fsstat, "Cluster Size: (\\d+)"));
    EXPECT_EQ(InfoField(run.out, "fatOffset"), FsstatField(fsstat, "\\* FAT 1: (\\d+) -"));
    EXPECT_EQ(InfoField(run.out, "clusterHeapOffset"),
              FsstatField(fsstat, "\\*\\* Cluster Heap: (\\d+) -"));
    const std::string lastSector = FsstatField(fsstat, "\nRange: 0 - (\\d+)");
    const std::string lastCluster = FsstatField(fsstat, "Cluster Range: 2 - (\\d+)");
    ASSERT_FALSE(lastSector.empty() || lastCluster.empty()) << fsstat;
    EXPECT_EQ(InfoField(run.out, "totalSectors"), std::to_string(std::stoull(lastSector) + 1));
    EXPECT_EQ(InfoField(run.out, "clusterCount"), std::to_string(std::stoul(lastCluster) - 1));
    EXPECT_EQ(InfoField(run.out, "clusterLimit"), std::to_string(std::stoul(lastCluster) + 1));
}

TEST(ExfatPartitions, InfoAgreesWithFsstat) {
    if (!HaveTool("fsstat")) GTEST_SKIP() << "needs The Sleuth Kit";
    ExfatImageBuilder b;
    TempDir dir;
    const std::string path = dir / "disk.img";
    WriteFileBytes(path, PartitionedImage(b, false));
    ExpectInfoAgreesWithFsstat(path, 2048);
}

// A disk as a computer leaves it: sfdisk's partition table, mkfs.exfat on a loop device over
// the partition's sectors, a photo written and deleted by the FUSE driver. Whatever type the
// table gives the partition (exFAT's own 7 and basic data, or Linux, which fdisk writes by
// default, as MBR type 83 or GPT Linux data), the partition is a drive of its own, the photo
// comes back, and `info` says what fsstat says.
TEST(ExfatPartitions, APartitionMadeBySfdiskAndTheFuseDriverIsADriveOfItsOwn) {
    if (!HaveTool("sfdisk") || !HaveTool("fsstat")) GTEST_SKIP() << "needs sfdisk and fsstat";
    constexpr uint64_t kStart = 2048, kSectors = 61440;
    struct Table {
        bool gpt;
        const char* type;
    };
    for (const Table table :
         {Table{false, "7"}, Table{true, "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7"},
          Table{false, "83"}, Table{true, "0FC63DAF-8483-4772-8E79-3D69D8477DE4"}}) {
        const std::string what = table.type;
        TempDir dir;
        const std::string image = dir / "disk.img";
        MakeEmptyImage(image, 40u << 20);
        const std::string layout = dir / "layout.sfdisk";
        std::ofstream(layout) << "label: " << (table.gpt ? "gpt" : "dos") << "\nstart=" << kStart
                              << ", size=" << kSectors << ", type=" << table.type << "\n";
        RunToolOrFail({"sfdisk", "--quiet", image}, layout);
        const Bytes photo = JpegLikeBytes(50000, 41);
        {
            FuseLoopVolume v(image, dir / "mnt", ExfatFuseDriver(),
                             {.offset = kStart * 512, .length = kSectors * 512});
            if (!v.Mounted())
                GTEST_SKIP() << "needs root, /dev/fuse, a loop device, exfatprogs and exfat-fuse";
            WriteFileBytes(v.Path("photo.jpg"), photo);
            WriteFileBytes(v.Path("kept.txt"), RandomBytes(100, 42));
            fs::remove(v.Path("photo.jpg"));
        }
        ScannedDrive d;
        d.BindFile(image);
        d.Rescan();
        ASSERT_NE(d.doc.VolumeAs<ExfatVolume>(), nullptr) << what;
        const int i = d.Find("photo.jpg");
        ASSERT_GT(i, 0) << what;
        EXPECT_EQ(d.Entries()[i].rating, RATING_GOOD) << what;
        TempDir out;
        d.Recover(i, out.path().string());
        EXPECT_EQ(ReadFileBytes(out.path() / "photo.jpg"), photo) << what;
        ExpectInfoAgreesWithFsstat(image, kStart);
    }
}

}  // namespace

namespace {

// Two files written in turns, their clusters interleaved, and one in a single run, all deleted:
// as the Linux kernel driver leaves them (chains kept) or as the FUSE driver does (cleared).
// With the chains kept Varnel follows them; The Sleuth Kit reads on from the start cluster.
TEST(ExfatAgainstTsk, SurvivingChainsGiveFragmentedFilesBack) {
    if (!HaveTool("fls") || !HaveTool("icat")) GTEST_SKIP() << "needs The Sleuth Kit";
    for (bool keepChains : {true, false}) {
        ExfatImageBuilder b;
        const Bytes a = RandomBytes(4 * 4096, 31), c = RandomBytes(4 * 4096 - 100, 32);
        const Bytes whole = RandomBytes(9000, 33);
        b.AddInterleavedFiles("/a.bin", a, "/c.bin", c);
        b.AddFile("/whole.bin", whole);
        for (const char* path : {"/a.bin", "/c.bin", "/whole.bin"}) b.Delete(path, keepChains);
        const std::map<std::string, Bytes> written = {
            {"a.bin", a}, {"c.bin", c}, {"whole.bin", whole}};

        TempDir dir;
        const std::string image = dir / "card.img";
        WriteFileBytes(image, b.Image());
        int tskExact = 0;
        for (const auto& [path, inode] : DeletedByTsk(image))
            if (written.count(path) && Icat(image, inode) == written.at(path)) ++tskExact;

        ScannedDrive d;
        d.BindFile(image);
        d.Rescan();
        TempDir out;
        int varnelExact = 0;
        for (const auto& [name, bytes] : written) {
            const int i = d.Find(name);
            ASSERT_GT(i, 0) << name;
            d.Recover(i, out.path().string());
            if (ReadFileBytes(out.path() / name) == bytes) ++varnelExact;
            if (d.Entries()[i].rating == RATING_GOOD) {
                EXPECT_EQ(ReadFileBytes(out.path() / name), bytes);
            }
        }
        std::cout << "[ figures ] chains " << (keepChains ? "kept" : "cleared")
                  << ": Varnel byte-identical " << varnelExact << " of 3, icat " << tskExact
                  << "\n";
        EXPECT_GE(varnelExact, tskExact);
        if (keepChains) {
            EXPECT_EQ(varnelExact, 3);
        }
    }
}

}  // namespace
