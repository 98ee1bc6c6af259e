#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "fixtures/FaultFile.h"
#include "fixtures/FileBytes.h"
#include "fixtures/ImageGeometry.h"
#include "fixtures/LoopDevice.h"
#include "fixtures/MtoolsImage.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolProcess.h"

namespace fs = std::filesystem;

// Nothing lost in silence: where a card's structures fail to read, what can still be found is
// found, and what cannot is named, with an exit status that says the result is not whole.
// Each case fails a structure through the FUSE fault file, as a failing card would.

namespace {

constexpr int kTimedOut = 124;

ToolResult Varnel(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"timeout", "-k", "10", "120", VARNEL_CLI_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunTool(argv);
}

nlohmann::json Listed(const std::string& source) {
    const ToolResult run = Varnel({"list", source, "-f", "json"});
    return run.out.empty() ? nlohmann::json::array() : nlohmann::json::parse(run.out);
}

// The paths of the listed records, and of the unreadable directories apart.
std::vector<std::string> PathsOfKind(const nlohmann::json& listed, bool unreadable) {
    std::vector<std::string> paths;
    for (const auto& item : listed) {
        if ((item["kind"] == "unreadable directory") == unreadable) paths.push_back(item["path"]);
    }
    return paths;
}

uint32_t StartCluster(const nlohmann::json& listed, const std::string& path) {
    for (const auto& item : listed)
        if (item["path"] == path) return item["startCluster"];
    return 0;
}

// The sector the camera folder of MakeCard's card begins in.
uint64_t CameraFolderSector(const std::string& image) {
    return ReadImageGeometry(image).ClusterSector(StartCluster(Listed(image), "/DCIM/100CANON"));
}

// A card with a deleted photo in a camera folder and a deleted note in the root.
std::string MakeCard(const TempDir& dir, FatType type, unsigned sizeMiB) {
    const std::string image = dir / "card.img";
    MtoolsImage card = MtoolsImage::MakeFatImage(image, type, sizeMiB);
    card.Mmd("/DCIM");
    card.Mmd("/DCIM/100CANON");
    card.McopyBytes(RandomBytes(20000, 3), "/DCIM/100CANON/IMG_0001.JPG");
    card.McopyBytes(RandomBytes(30000, 4), "/DCIM/100CANON/IMG_0002.JPG");
    card.McopyBytes(RandomBytes(5000, 5), "/NOTE.TXT");
    card.Mdel("/DCIM/100CANON/IMG_0002.JPG");
    card.Mdel("/NOTE.TXT");
    return image;
}

// A directory the walk cannot read is named (path, sector, cause) on stderr, in the JSON
// list as an item of its own and in the recovery's report, and the exit status is 1: before,
// its deleted files were left out with exit 0 and no word.
TEST(SilentLoss, AnUnreadableDirectoryIsNamedAndTheExitSaysSo) {
    TempDir dir;
    const std::string image = MakeCard(dir, FatType::Fat16, 16);
    const uint64_t sector = CameraFolderSector(image);
    FaultPattern pattern;
    pattern.badSectors = {{sector, sector}};
    FaultFile fault(image, dir / "fault", pattern);
    if (!fault.Served()) GTEST_SKIP() << "needs root, /dev/fuse and python3-fusepy";

    const ToolResult list = Varnel({"list", fault.Path().string(), "-f", "json"});
    ASSERT_NE(list.exitCode, kTimedOut);
    EXPECT_EQ(list.exitCode, 1) << list.err;
    EXPECT_NE(list.err.find("/DCIM/100CANON (sector " + std::to_string(sector) + ": I/O error)"),
              std::string::npos)
        << list.err;
    const nlohmann::json listed = nlohmann::json::parse(list.out);
    EXPECT_EQ(PathsOfKind(listed, true), std::vector<std::string>{"/DCIM/100CANON"});
    for (const auto& item : listed) {
        if (item["kind"] != "unreadable directory") continue;
        EXPECT_EQ(item["sector"], sector);
        EXPECT_EQ(item["cause"], "I/O error");
    }
    // What the other directories hold is still there.
    const std::vector<std::string> found = PathsOfKind(listed, false);
    EXPECT_NE(std::find(found.begin(), found.end(), "/?OTE.TXT"), found.end());

    const ToolResult recover = Varnel({"recover", "--all", fault.Path().string(), "--to",
                                       dir / "out", "--report", dir / "report.json"});
    EXPECT_EQ(recover.exitCode, 1) << recover.err;
    EXPECT_NE(recover.err.find("/DCIM/100CANON"), std::string::npos) << recover.err;
    std::ifstream in(dir / "report.json");
    const nlohmann::json report = nlohmann::json::parse(in);
    EXPECT_EQ(report["unreadableDirectories"],
              nlohmann::json::array(
                  {{{"path", "/DCIM/100CANON"}, {"sector", sector}, {"cause", "I/O error"}}}));
}

// A device that stops answering (ENXIO: the reader is gone) while it is listed: the listing
// says so, with the steps that rescue what the recovery needs first, and names the directory
// it could not read; before, the listing ended as if the card were whole.
TEST(SilentLoss, AListingOfADeviceThatStopsAnsweringSaysSo) {
    TempDir dir;
    const std::string image = MakeCard(dir, FatType::Fat16, 16);
    const uint64_t sector = CameraFolderSector(image);
    FaultPattern pattern;
    pattern.dieAt = {{sector, sector}};
    pattern.failErrno = "ENXIO";
    FaultFile fault(image, dir / "fault", pattern);
    if (!fault.Served()) GTEST_SKIP() << "needs root, /dev/fuse and python3-fusepy";
    const ToolResult list = Varnel({"list", fault.Path().string()});
    ASSERT_NE(list.exitCode, kTimedOut);
    EXPECT_NE(list.exitCode, 0) << list.err;
    EXPECT_NE(
        list.err.find("The device stopped answering during the scan: " + fault.Path().string()),
        std::string::npos)
        << list.err;
    EXPECT_NE(list.err.find("--domain-map need.map"), std::string::npos) << list.err;
    EXPECT_EQ(list.err.find("changed while it was read"), std::string::npos) << list.err;
    EXPECT_NE(list.err.find("/DCIM/100CANON (sector " + std::to_string(sector) +
                            ": the device stopped answering)"),
              std::string::npos)
        << list.err;
}

// A directory past the end of a source cut short is named with that cause.
TEST(SilentLoss, ADirectoryPastTheEndOfTheSourceIsNamed) {
    TempDir dir;
    const std::string image = MakeCard(dir, FatType::Fat16, 16);
    const nlohmann::json clean = Listed(image);
    const ImageGeometry g = ReadImageGeometry(image);
    const uint64_t sector = g.ClusterSector(StartCluster(clean, "/DCIM/100CANON"));
    fs::resize_file(image, sector * g.bytesPerSector);
    const ToolResult list = Varnel({"list", image, "-f", "json"});
    EXPECT_EQ(list.exitCode, 1) << list.err;
    EXPECT_NE(list.err.find("/DCIM/100CANON (sector " + std::to_string(sector) +
                            ": past the end of the source)"),
              std::string::npos)
        << list.err;
}

// One unreadable sector of the first FAT refused the whole volume ("the FAT could not be
// read", exit 3) although the second copy holds the same entries: the second copy's sector is
// used, the listing is the one of the sound card, and the user is told.
class SilentLossFat : public testing::TestWithParam<FatType> {};

TEST_P(SilentLossFat, ASectorTheFirstFatLosesIsTakenFromTheSecond) {
    TempDir dir;
    const std::string image = MakeCard(dir, GetParam(), GetParam() == FatType::Fat32 ? 40 : 16);
    const nlohmann::json clean = Listed(image);
    const ImageGeometry g = ReadImageGeometry(image);
    FaultPattern pattern;
    pattern.badSectors = {{g.FatSector(0), g.FatSector(0)}};
    FaultFile fault(image, dir / "fault", pattern);
    if (!fault.Served()) GTEST_SKIP() << "needs root, /dev/fuse and python3-fusepy";
    const ToolResult list = Varnel({"list", fault.Path().string(), "-f", "json"});
    ASSERT_NE(list.exitCode, kTimedOut);
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.out.empty() ? nlohmann::json() : nlohmann::json::parse(list.out), clean);
    EXPECT_NE(list.err.find("1 sector of the first FAT could not be read; the second copy"),
              std::string::npos)
        << list.err;
}

// A first FAT that reads but holds garbage in a sector (a stray write, a failing controller):
// its links lead to clusters the volume does not have, so the live folders' chains broke and
// the deleted files went with them. The second copy is sound there: it is used, and the user
// is told; the listing is the sound card's.
TEST_P(SilentLossFat, AFirstFatSectorOfGarbageGivesWayToTheSecond) {
    TempDir dir;
    const std::string image = MakeCard(dir, GetParam(), GetParam() == FatType::Fat32 ? 40 : 16);
    const nlohmann::json clean = Listed(image);
    const ImageGeometry g = ReadImageGeometry(image);
    const std::string told = "1 sector of the first FAT holds links no file system writes";
    struct Case {
        const char* name;
        uint32_t copy;  // the FAT copy whose first sector is overwritten
        std::vector<uint8_t> bytes;
        bool toldOf;
    };
    // Garbage in the second copy, or a second copy that lags behind (all free there), leaves
    // the first in use: only plain evidence against the first turns to the second.
    for (const Case& c :
         {Case{"garbage in the first", 0, RandomBytes(g.bytesPerSector, 77), true},
          Case{"garbage in the second", 1, RandomBytes(g.bytesPerSector, 78), false},
          Case{"the second all free", 1, std::vector<uint8_t>(g.bytesPerSector, 0), false}}) {
        SCOPED_TRACE(c.name);
        const std::string damaged = dir / "damaged.img";
        fs::copy_file(image, damaged, fs::copy_options::overwrite_existing);
        {
            std::fstream out(damaged, std::ios::in | std::ios::out | std::ios::binary);
            out.seekp(static_cast<std::streamoff>(g.FatSector(c.copy) * g.bytesPerSector));
            out.write(reinterpret_cast<const char*>(c.bytes.data()),
                      static_cast<std::streamsize>(c.bytes.size()));
        }
        const ToolResult list = Varnel({"list", damaged, "-f", "json"});
        EXPECT_EQ(list.exitCode, 0) << list.err;
        EXPECT_EQ(list.out.empty() ? nlohmann::json() : nlohmann::json::parse(list.out), clean);
        EXPECT_EQ(list.err.find(told) != std::string::npos, c.toldOf) << list.err;
    }
    // Recovered from the second copy's chains: the deleted photo whole.
    std::string outputName;
    for (const auto& item : clean)
        if (item["path"] == "/DCIM/100CANON/IMG_0002.JPG") outputName = item["outputName"];
    ASSERT_FALSE(outputName.empty());
    const std::string damaged = dir / "damaged.img";
    fs::copy_file(image, damaged, fs::copy_options::overwrite_existing);
    {
        std::fstream out(damaged, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(static_cast<std::streamoff>(g.FatSector(0) * g.bytesPerSector));
        const std::vector<uint8_t> garbage = RandomBytes(g.bytesPerSector, 77);
        out.write(reinterpret_cast<const char*>(garbage.data()),
                  static_cast<std::streamsize>(garbage.size()));
    }
    const ToolResult recover =
        Varnel({"recover", damaged, "/DCIM/100CANON/IMG_0002.JPG", "--to", dir / "out"});
    EXPECT_EQ(recover.exitCode, 0) << recover.err;
    EXPECT_EQ(ReadFileBytes(fs::path(dir / "out") / outputName), RandomBytes(30000, 4));
}

INSTANTIATE_TEST_SUITE_P(Types, SilentLossFat, testing::Values(FatType::Fat16, FatType::Fat32),
                         [](const testing::TestParamInfo<FatType>& p) {
                             return p.param == FatType::Fat32 ? "Fat32" : "Fat16";
                         });

// On a block device one bad sector cost its whole page of the page cache, and the metadata
// in that page with it: the boot sector beside a bad FAT sector ("Cannot read bootsector"), a
// directory beside a bad data sector (named unreadable, its deleted files gone). A failed
// metadata read is read again sector by sector past the cache, so the bad sector alone is
// lost: the FAT's is taken from the second copy, and the listing is the sound card's.
struct PageCase {
    const char* name;
    // The bad sector, from the card's geometry and its listing.
    uint64_t (*badSector)(const ImageGeometry&, const nlohmann::json&);
    const char* told;  // what stderr says of it; "" for nothing
};

class SilentLossPage : public testing::TestWithParam<PageCase> {};

TEST_P(SilentLossPage, OneBadSectorOnALoopDeviceCostsThatSectorAlone) {
    const PageCase& c = GetParam();
    TempDir dir;
    const std::string image = MakeCard(dir, FatType::Fat16, 16);
    const nlohmann::json clean = Listed(image);
    const ImageGeometry g = ReadImageGeometry(image);
    const uint64_t bad = c.badSector(g, clean);
    ASSERT_NE(bad, 0u);
    FaultPattern pattern;
    pattern.badSectors = {{bad, bad}};
    FaultFile fault(image, dir / "fault", pattern);
    if (!fault.Served()) GTEST_SKIP() << "needs root, /dev/fuse and python3-fusepy";
    LoopDevice loop(fault.Path().string());
    if (loop.device.empty()) GTEST_SKIP() << "no loop device free";
    const ToolResult list = Varnel({"list", loop.device, "-f", "json"});
    loop.Detach();
    ASSERT_NE(list.exitCode, kTimedOut);
    EXPECT_EQ(list.exitCode, 0) << list.err;
    const nlohmann::json listed =
        list.out.empty() ? nlohmann::json() : nlohmann::json::parse(list.out);
    EXPECT_EQ(PathsOfKind(listed, true), std::vector<std::string>{});
    EXPECT_EQ(PathsOfKind(listed, false), PathsOfKind(clean, false));
    if (*c.told != '\0') {
        EXPECT_NE(list.err.find(c.told), std::string::npos) << list.err;
    }
}

constexpr uint64_t kPageSectors = 4096 / 512;

INSTANTIATE_TEST_SUITE_P(
    Cases, SilentLossPage,
    testing::Values(
        // The FAT's first sector shares its page with the boot sector.
        PageCase{"ABadFatSectorBesideTheBootSector",
                 [](const ImageGeometry& g, const nlohmann::json&) {
                     return g.FatSector(0) < kPageSectors ? g.FatSector(0) : 0;
                 },
                 "1 sector of the first FAT could not be read; the second copy"},
        // A sector of the page that holds the camera folder's cluster, outside the cluster.
        PageCase{"ABadSectorBesideADirectory",
                 [](const ImageGeometry& g, const nlohmann::json& clean) -> uint64_t {
                     const uint64_t first = g.ClusterSector(StartCluster(clean, "/DCIM/100CANON"));
                     const uint64_t end = first + g.sectorsPerCluster;
                     const uint64_t page = first / kPageSectors * kPageSectors;
                     for (uint64_t s = page; s < page + kPageSectors; ++s)
                         if (s < first || s >= end) return s;
                     return 0;
                 },
                 ""}),
    [](const testing::TestParamInfo<PageCase>& p) { return std::string(p.param.name); });

// An image as ddrescue leaves it where it could not read sectors [first, last]: zeros there,
// and a mapfile that marks them bad ('-') and the rest rescued ('+').
std::string RescuedImageWithout(const TempDir& dir, const std::string& card, uint64_t first,
                                uint64_t last) {
    const std::string image = dir / "rescued.img";
    fs::copy_file(card, image, fs::copy_options::overwrite_existing);
    const uint64_t size = fs::file_size(image);
    const uint64_t from = first * 512, to = (last + 1) * 512;
    {
        std::fstream out(image, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(static_cast<std::streamoff>(from));
        const std::string zeros(to - from, '\0');
        out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    std::ofstream map(image + ".map");
    map << "# Mapfile. Created by GNU ddrescue\n0x00000000 +\n";
    if (from > 0) map << "0x0 0x" << std::hex << from << " +\n";
    map << "0x" << std::hex << from << " 0x" << (to - from) << " -\n";
    if (to < size) map << "0x" << std::hex << to << " 0x" << (size - to) << " +\n";
    return image;
}

// With ddrescue's mapfile, the structures a listing reads where ddrescue rescued nothing are
// named with their sectors on the card: before, the listing took the image's zeros in silence
// (a directory there was only "an I/O error", an unrescued FAT sector was not mentioned).
struct UnrescuedCase {
    const char* name;
    // The sectors ddrescue did not rescue, from the card's geometry and its listing.
    std::pair<uint64_t, uint64_t> (*sectors)(const ImageGeometry&, const nlohmann::json&);
    // What stderr says of them, with FIRST and LAST for the numbers.
    const char* told;
    int exitCode;
};

class SilentLossUnrescued : public testing::TestWithParam<UnrescuedCase> {};

std::string WithSectors(std::string text, std::pair<uint64_t, uint64_t> sectors) {
    for (const auto& [word, value] : {std::pair{"FIRST", sectors.first}, {"LAST", sectors.second}})
        if (const size_t at = text.find(word); at != std::string::npos)
            text.replace(at, std::string(word).size(), std::to_string(value));
    return text;
}

TEST_P(SilentLossUnrescued, TheListingNamesItsOwnStructuresThatWereNotRescued) {
    const UnrescuedCase& c = GetParam();
    TempDir dir;
    const std::string card = MakeCard(dir, FatType::Fat16, 16);
    const ImageGeometry g = ReadImageGeometry(card);
    const auto sectors = c.sectors(g, Listed(card));
    const std::string image = RescuedImageWithout(dir, card, sectors.first, sectors.second);
    const ToolResult list = Varnel({"list", image, "--mapfile", image + ".map"});
    EXPECT_EQ(list.exitCode, c.exitCode) << list.err;
    EXPECT_NE(list.err.find(WithSectors(c.told, sectors)), std::string::npos) << list.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SilentLossUnrescued,
    testing::Values(
        UnrescuedCase{"TheFat",
                      [](const ImageGeometry& g, const nlohmann::json&) {
                          return std::pair{g.FatSector(0) + 2, g.FatSector(0) + 4};
                      },
                      "the FAT's sectors FIRST to LAST were not rescued", 0},
        // The last sector of both copies: the volume is refused, and the refusal says why.
        UnrescuedCase{"TheSameSectorOfBothFats",
                      [](const ImageGeometry& g, const nlohmann::json&) {
                          return std::pair{g.FatSector(1) - 1, g.FatSector(2) - 1};
                      },
                      "the FAT's sector FIRST was not rescued", 3},
        UnrescuedCase{"TheRootDirectory",
                      [](const ImageGeometry& g, const nlohmann::json&) {
                          const uint64_t root = g.FatSector(g.fatCount);
                          return std::pair{root, root};
                      },
                      "the root directory's sector FIRST was not rescued", 3},
        UnrescuedCase{"ADirectory",
                      [](const ImageGeometry& g, const nlohmann::json& clean) {
                          const uint64_t first =
                              g.ClusterSector(StartCluster(clean, "/DCIM/100CANON"));
                          return std::pair{first, first + g.sectorsPerCluster - 1};
                      },
                      "/DCIM/100CANON (sector FIRST: not rescued by ddrescue)", 1},
        UnrescuedCase{"TheBootSector",
                      [](const ImageGeometry&, const nlohmann::json&) {
                          return std::pair{uint64_t{0}, uint64_t{0}};
                      },
                      "the boot sector's sector 0 was not rescued", 3}),
    [](const testing::TestParamInfo<UnrescuedCase>& p) { return std::string(p.param.name); });

// A number `info` prints of an exFAT volume ("  bitmapCluster: 2").
uint64_t InfoNumber(const std::string& info, const std::string& field) {
    const size_t at = info.find("  " + field + ": ");
    return at == std::string::npos ? 0 : std::stoull(info.substr(at + field.size() + 4));
}

// exFAT keeps its allocation bitmap and its up-case table in clusters that its root names:
// where ddrescue did not rescue them, the listing names their sectors as it names the FAT's.
// Before, neither was named: the refusal for the bitmap did not say why, and the built-in
// up-case table stood in without a word of the sectors.
TEST(SilentLossUnrescuedExfat, TheBitmapAndTheUpcaseTableAreNamed) {
    TempDir dir;
    const std::string card = dir / "card.img";
    std::ofstream(card).close();
    fs::resize_file(card, 16 << 20);
    ASSERT_EQ(RunTool({"mkfs.exfat", card}).exitCode, 0);
    const std::string info = Varnel({"info", card}).out;
    const uint64_t heap = InfoNumber(info, "clusterHeapOffset");
    const uint64_t perCluster = InfoNumber(info, "sectorsPerCluster");
    ASSERT_NE(perCluster, 0u) << info;
    for (const auto& [field, name, exitCode] :
         std::vector<std::tuple<std::string, std::string, int>>{
             {"bitmapCluster", "the allocation bitmap", 3},
             {"upcaseCluster", "the up-case table", 0}}) {
        const uint64_t first = heap + (InfoNumber(info, field) - 2) * perCluster;
        const uint64_t last = first + perCluster - 1;
        const std::string image = RescuedImageWithout(dir, card, first, last);
        const ToolResult list = Varnel({"list", image, "--mapfile", image + ".map"});
        EXPECT_EQ(list.exitCode, exitCode) << name << ": " << list.err;
        const std::string told = name + "'s sectors " + std::to_string(first) + " to " +
                                 std::to_string(last) + " were not rescued";
        EXPECT_NE(list.err.find(told), std::string::npos) << told << "\n" << list.err;
    }
}

// info takes the mapfile too, and says what of the volume's structures was not rescued where
// it read only zeros before.
TEST(SilentLossInfo, InfoWithTheMapfileSaysWhatWasNotRescued) {
    TempDir dir;
    const std::string card = MakeCard(dir, FatType::Fat16, 16);
    const ImageGeometry g = ReadImageGeometry(card);
    const uint64_t fat = g.FatSector(0) + 1;
    const std::string image = RescuedImageWithout(dir, card, fat, fat);
    const ToolResult plain = Varnel({"info", image});
    EXPECT_EQ(plain.out.find("not rescued"), std::string::npos) << plain.out;
    const ToolResult mapped = Varnel({"info", image, "--mapfile", image + ".map"});
    EXPECT_NE(mapped.out.find("the FAT's sector " + std::to_string(fat) + " was not rescued"),
              std::string::npos)
        << mapped.out << mapped.err;
}

}  // namespace
