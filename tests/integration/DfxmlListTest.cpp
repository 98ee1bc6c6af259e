// `varnel list -f dfxml` on camera cards: valid against the schema of the elements it uses,
// its byte runs the clusters the JSON listing names, and the same runs as fiwalk's for every
// deleted file both list.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "fixtures/CameraCards.h"
#include "fixtures/DfxmlObjects.h"
#include "fixtures/ImageFile.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolProcess.h"
#include "fixtures/VarnelRun.h"
#include "volume/LittleEndian.h"

namespace {

struct Card {
    std::string name;
    std::string path;
};

// The three cards, made once for the whole suite.
class DfxmlList : public testing::TestWithParam<std::string> {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        MakeFatCameraCard(*dir_ / "fat32.img", FatType::Fat32);
        MakeFatCameraCard(*dir_ / "fat16.img", FatType::Fat16);
        WriteFileBytes(*dir_ / "exfat.img", ExfatCameraCard().Image());
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string ImagePath() { return *dir_ / (GetParam() + ".img"); }

    static TempDir* dir_;
};
TempDir* DfxmlList::dir_ = nullptr;

std::vector<uint8_t> FirstSector(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> sector(512);
    in.read(reinterpret_cast<char*>(sector.data()), 512);
    return sector;
}

// The byte offset of cluster 2 and the bytes of a cluster, from the boot sector as the peer
// tools read it.
std::pair<uint64_t, uint64_t> DataRegion(const std::string& path) {
    const std::vector<uint8_t> b = FirstSector(path);
    if (std::string(b.begin() + 3, b.begin() + 11) == "EXFAT   ") {
        const uint64_t sector = uint64_t{1} << b[108];
        return {ReadLe32(b.data() + 88) * sector, sector << b[109]};
    }
    const uint64_t sector = ReadLe16(b.data() + 11);
    const uint64_t fatSectors =
        ReadLe16(b.data() + 22) != 0 ? ReadLe16(b.data() + 22) : ReadLe32(b.data() + 36);
    const uint64_t rootSectors = (ReadLe16(b.data() + 17) * 32 + sector - 1) / sector;
    const uint64_t first = ReadLe16(b.data() + 14) + b[16] * fatSectors + rootSectors;
    return {first * sector, sector * b[13]};
}

std::string ListDfxml(const std::string& image, const TempDir& dir) {
    const VarnelRun run = RunVarnelWith({"list", "-f", "dfxml", image});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string path = dir / "list.xml";
    std::ofstream(path) << run.out;
    return path;
}

TEST_P(DfxmlList, IsValidAgainstTheSchemaOfItsElements) {
    TempDir dir;
    EXPECT_EQ(DfxmlSchemaErrors(ListDfxml(ImagePath(), dir)), "");
}

TEST_P(DfxmlList, ByteRunsAreTheClustersOfTheJsonListing) {
    TempDir dir;
    std::ifstream in(ListDfxml(ImagePath(), dir));
    const std::string dfxml((std::istreambuf_iterator<char>(in)), {});
    const std::vector<DfxmlObject> objects = ParseDfxmlObjects(dfxml);
    const nlohmann::json list =
        nlohmann::json::parse(RunVarnelWith({"list", "-f", "json", ImagePath()}).out);
    ASSERT_EQ(objects.size(), list.size());
    const auto [dataStart, clusterBytes] = DataRegion(ImagePath());
    int files = 0;
    for (size_t i = 0; i < objects.size(); ++i) {
        const nlohmann::json& item = list[i];
        const DfxmlObject& o = objects[i];
        EXPECT_EQ("/" + o.filename, item["path"].get<std::string>());
        if (item["kind"] != "file") {
            EXPECT_EQ(o.nameType, "d");
            continue;
        }
        ++files;
        EXPECT_TRUE(o.unallocated) << o.filename;
        EXPECT_EQ(o.filesize, item["size"].get<int64_t>());
        ASSERT_EQ(o.runs.size(), 1u) << o.filename;  // nothing on these cards is fragmented
        const uint64_t start = item["startCluster"];
        EXPECT_EQ(o.runs[0].imageOffset, dataStart + (start - 2) * clusterBytes) << o.filename;
        EXPECT_EQ(o.runs[0].fileOffset, 0u);
        EXPECT_EQ(o.runs[0].length, item["size"].get<uint64_t>());
        EXPECT_EQ((o.runs[0].length + clusterBytes - 1) / clusterBytes,
                  item["clusters"].get<uint64_t>());
    }
    EXPECT_GE(files, 9);
}

// fiwalk names a lost first letter "_"; the rest of the name, the size and the runs agree.
TEST_P(DfxmlList, DeletedFilesLieWhereFiwalkSaysTheyLie) {
    TempDir dir;
    std::ifstream in(ListDfxml(ImagePath(), dir));
    const std::vector<DfxmlObject> ours =
        ParseDfxmlObjects(std::string((std::istreambuf_iterator<char>(in)), {}));
    const ToolResult fiwalk = RunTool({"fiwalk", "-X", dir / "fiwalk.xml", ImagePath()});
    ASSERT_EQ(fiwalk.exitCode, 0) << fiwalk.err;
    std::ifstream peer(dir / "fiwalk.xml");
    std::map<std::string, DfxmlObject> theirs;  // deleted files by name without its first letter
    for (DfxmlObject& o :
         ParseDfxmlObjects(std::string((std::istreambuf_iterator<char>(peer)), {}))) {
        const size_t slash = o.filename.rfind('/') + 1;
        if (o.unallocated && o.nameType == "r" && slash < o.filename.size())
            theirs[o.filename.substr(slash + 1)] = o;
    }
    // The photos the camera deleted.
    std::set<std::string> deleted;
    for (const CameraPhoto& photo : CameraCardPhotos()) {
        if (photo.deleted) deleted.insert(photo.path.substr(photo.path.rfind('/') + 2));
    }
    int compared = 0;
    for (const DfxmlObject& o : ours) {
        if (o.nameType != "r") continue;
        const size_t slash = o.filename.rfind('/') + 1;
        const auto it = theirs.find(o.filename.substr(slash + 1));
        if (it == theirs.end() || deleted.count(it->first) == 0) continue;
        ++compared;
        EXPECT_EQ(o.filesize, it->second.filesize) << o.filename;
        EXPECT_EQ(o.runs, it->second.runs) << o.filename;
    }
    EXPECT_GE(compared, 6);
}

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// recover --report FILE.xml: the files written, each with the runs read and the SHA-256 of
// what was written, the same as the JSON report of the same run says.
TEST_P(DfxmlList, RecoverReportAgreesWithTheJsonReport) {
    TempDir dir;
    const VarnelRun json = RunVarnelWith(
        {"recover", ImagePath(), "--all", "--to", dir / "a", "--report", dir / "report.json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const VarnelRun xml = RunVarnelWith(
        {"recover", ImagePath(), "--all", "--to", dir / "b", "--report", dir / "report.xml"});
    ASSERT_EQ(xml.status, 0) << xml.err;
    EXPECT_EQ(DfxmlSchemaErrors(dir / "report.xml"), "");
    const nlohmann::json report = nlohmann::json::parse(FileText(dir / "report.json"));
    const std::vector<DfxmlObject> objects = ParseDfxmlObjects(FileText(dir / "report.xml"));
    ASSERT_EQ(objects.size(), report["files"].size());
    const auto [dataStart, clusterBytes] = DataRegion(ImagePath());
    for (size_t i = 0; i < objects.size(); ++i) {
        const nlohmann::json& file = report["files"][i];
        const DfxmlObject& o = objects[i];
        EXPECT_EQ("/" + o.filename, file["source"].get<std::string>());
        EXPECT_EQ(o.sha256, file["sha256"].get<std::string>()) << o.filename;
        ASSERT_EQ(o.runs.size(), file["clusterRuns"].size()) << o.filename;
        for (size_t r = 0; r < o.runs.size(); ++r) {
            const uint64_t first = file["clusterRuns"][r][0];
            EXPECT_EQ(o.runs[r].imageOffset, dataStart + (first - 2) * clusterBytes);
        }
    }
    // --report-format chooses whatever the name.
    const VarnelRun forced =
        RunVarnelWith({"recover", ImagePath(), "--all", "--to", dir / "c", "--report",
                       dir / "report.txt", "--report-format", "dfxml"});
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(DfxmlSchemaErrors(dir / "report.txt"), "");
}

INSTANTIATE_TEST_SUITE_P(Cards, DfxmlList, testing::Values("fat32", "fat16", "exfat"),
                         [](const auto& test) { return test.param; });

}  // namespace
