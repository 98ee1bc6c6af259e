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
#include "fixtures/FileBytes.h"
#include "fixtures/ImageFile.h"
#include "fixtures/MtoolsImage.h"
#include "fixtures/SmallVolumes.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolProcess.h"
#include "fixtures/VarnelRun.h"

namespace {

struct Card {
    std::string name;
    std::string path;
};

// The cards, made once for the whole suite: FAT32 and FAT16 by mtools, exFAT in memory and
// through exfat-fuse.
class DfxmlList : public testing::TestWithParam<std::string> {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        MakeFatCameraCard(*dir_ / "fat32.img", FatType::Fat32);
        MakeFatCameraCard(*dir_ / "fat16.img", FatType::Fat16);
        WriteFileBytes(*dir_ / "exfat.img", ExfatCameraCard().Image());
    }
    // The card written through exfat-fuse is made only where a test asks for it: it takes a
    // loop device and a mount, which the other cards need not wait for.
    void SetUp() override {
        if (GetParam() != "exfatfuse") return;
        static const bool made = MakeExfatFuseCameraCard(*dir_ / "exfatfuse.img", *dir_ / "mnt");
        if (!made)
            GTEST_SKIP() << "needs root, /dev/fuse, a loop device, exfatprogs and exfat-fuse";
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string ImagePath() { return *dir_ / (GetParam() + ".img"); }

    static TempDir* dir_;
};
TempDir* DfxmlList::dir_ = nullptr;

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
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
    const nlohmann::json list =
        nlohmann::json::parse(RunVarnelWith({"list", "-f", "json", ImagePath()}).out);
    int files = 0;
    EXPECT_EQ(
        RunsDifferFromJsonClusters(FileText(ListDfxml(ImagePath(), dir)), list, ImagePath(), files),
        "");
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

// The report of a recovery names each file's rating as the listing does: a file of zeros
// written when asked for is "lost" there, never "fair".
TEST(DfxmlRecoverReport, NamesEachRatingAsTheListingDoes) {
    TempDir dir;
    const std::string image = dir / "card.img";
    const MtoolsImage card = MtoolsImage::MakeFatImage(image, FatType::Fat16, 16);
    card.McopyBytes(std::vector<uint8_t>(20000, 0), "/ZEROS.JPG");
    card.McopyBytes(PatternBytes(700, 3), "/NOTE.TXT");
    card.Mdel("/ZEROS.JPG");
    card.Mdel("/NOTE.TXT");
    RunVarnelWith({"recover", image, "--all", "--include-lost", "--to", dir / "out", "--report",
                   dir / "report.xml"});
    std::map<std::string, std::string> ratings;
    for (const DfxmlObject& o : ParseDfxmlObjects(FileText(dir / "report.xml")))
        ratings[o.filename.substr(1)] = o.rating;
    const std::map<std::string, std::string> expected{{"EROS.JPG", "lost"}, {"OTE.TXT", "good"}};
    EXPECT_EQ(ratings, expected);
}

// Every kind of volume the tests build, listed with and without the complete scan, gives DFXML
// that the schema of its elements takes: the small volumes (FAT12 to FAT32, deleted trees,
// fragmented files, long names), a card whose deleted files are rated good, empty and lost, and a
// source that holds no volume at all.
TEST(DfxmlValidity, EveryTestVolumeListsAsValidDfxml) {
    TempDir dir;
    std::vector<std::string> images;
    for (const SmallVolume& volume : MakeSmallVolumes()) {
        images.push_back(dir / (volume.name + ".img"));
        WriteFileBytes(images.back(), volume.builder.Image());
    }
    const std::string rated = dir / "rated.img";
    const MtoolsImage card = MtoolsImage::MakeFatImage(rated, FatType::Fat16, 16);
    // Bytes of more than one value: a note of one letter over and over would be lost.
    card.McopyBytes(PatternBytes(700, 3), "/NOTE.TXT");
    card.McopyBytes({}, "/EMPTY.TXT");
    card.McopyBytes(std::vector<uint8_t>(20000, 0), "/ZEROS.JPG");
    card.Mdel("/NOTE.TXT");
    card.Mdel("/EMPTY.TXT");
    card.Mdel("/ZEROS.JPG");
    images.push_back(rated);
    images.push_back(dir / "zeros.img");
    WriteFileBytes(images.back(), std::vector<uint8_t>(1 << 20, 0));
    std::set<std::string> ratings;
    for (const std::string& image : images) {
        for (const std::vector<std::string>& mode :
             {std::vector<std::string>{}, std::vector<std::string>{"-c"}}) {
            std::vector<std::string> args = {"list", "-f", "dfxml", image};
            args.insert(args.end(), mode.begin(), mode.end());
            const VarnelRun run = RunVarnelWith(args);
            const std::string path = dir / "list.xml";
            std::ofstream(path) << run.out;
            EXPECT_EQ(DfxmlSchemaErrors(path), "") << image << (mode.empty() ? "" : " -c");
            for (const DfxmlObject& o : ParseDfxmlObjects(run.out)) ratings.insert(o.rating);
        }
    }
    for (const char* rating : {"good", "fair", "lost", "empty"})
        EXPECT_EQ(ratings.count(rating), 1u) << rating;
}

INSTANTIATE_TEST_SUITE_P(Cards, DfxmlList, testing::Values("fat32", "fat16", "exfat", "exfatfuse"),
                         [](const auto& test) { return test.param; });

}  // namespace
