// A quick-formatted camera card: the old top folders come back from free space with no entry
// left to name them, and are named by what they hold, DCIM where camera folders lie in them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fixtures/DfxmlObjects.h"
#include "fixtures/FileBytes.h"
#include "fixtures/MtoolsImage.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolProcess.h"
#include "fixtures/VarnelRun.h"

namespace {

std::vector<uint8_t> Photo(uint8_t seed) {
    std::vector<uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xE0};
    for (int i = 0; i < 3000; ++i) bytes.push_back(static_cast<uint8_t>(seed * 31 + i * 7));
    bytes.insert(bytes.end(), {0xFF, 0xD9});
    return bytes;
}

const std::map<std::string, std::vector<uint8_t>>& CardFiles() {
    static const std::map<std::string, std::vector<uint8_t>> files = {
        {"/DCIM/100CANON/IMG_0001.JPG", Photo(1)},
        {"/DCIM/100CANON/IMG_0002.JPG", Photo(2)},
        {"/DCIM/101CANON/IMG_0101.JPG", Photo(3)},
        {"/NOTES/TODO.TXT", std::vector<uint8_t>(700, 'n')},
    };
    return files;
}

class LostFolderName : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        const std::string image = *dir_ / "card.img";
        const MtoolsImage card = MtoolsImage::MakeFatImage(image, FatType::Fat32, 64);
        for (const char* folder : {"/DCIM", "/DCIM/100CANON", "/DCIM/101CANON", "/NOTES"})
            card.Mmd(folder);
        for (const auto& [path, bytes] : CardFiles()) card.McopyBytes(bytes, path);
        // The quick format: the same geometry again, new FATs and an empty root.
        RunToolOrFail({"mkfs.fat", "-F", "32", image});
        found_ = new std::map<std::string, nlohmann::json>;
        const VarnelRun run = RunVarnelWith({"list", "-c", "-f", "json", image});
        ASSERT_EQ(run.status, 0) << run.err;
        for (const nlohmann::json& item : nlohmann::json::parse(run.out))
            (*found_)[item["path"]] = item;
    }
    static void TearDownTestSuite() {
        delete found_;
        delete dir_;
        found_ = nullptr;
        dir_ = nullptr;
    }
    static std::string Image() { return *dir_ / "card.img"; }

    static TempDir* dir_;
    static std::map<std::string, nlohmann::json>* found_;
};
TempDir* LostFolderName::dir_ = nullptr;
std::map<std::string, nlohmann::json>* LostFolderName::found_ = nullptr;

TEST_F(LostFolderName, ALostFolderOfCameraFoldersIsDcimWithThemBelowIt) {
    ASSERT_EQ(found_->count("/DCIM"), 1u);
    for (const char* path : {"/DCIM/100CANON", "/DCIM/101CANON", "/DCIM/100CANON/IMG_0001.JPG",
                             "/DCIM/100CANON/IMG_0002.JPG", "/DCIM/101CANON/IMG_0101.JPG"})
        EXPECT_EQ(found_->count(path), 1u) << path;
}

TEST_F(LostFolderName, AnyOtherLostTopFolderIsNamedByItsCluster) {
    std::string notes;
    for (const auto& [path, item] : *found_)
        if (path.ends_with("/TODO.TXT")) notes = path.substr(0, path.rfind('/'));
    ASSERT_FALSE(notes.empty());
    const nlohmann::json& folder = found_->at(notes);
    EXPECT_EQ(notes, "/Lost folder " + std::to_string(folder["startCluster"].get<uint32_t>()));
    const VarnelRun text = RunVarnelWith({"list", "-c", Image()});
    EXPECT_NE(text.out.find(notes.substr(1)), std::string::npos) << text.out;
}

TEST_F(LostFolderName, TheRecoveredTreeTakesTheNames) {
    const std::filesystem::path out = *dir_ / "out";
    const VarnelRun run = RunVarnelWith({"recover", "--all", "--complete", Image(), "--to", out});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const auto& [path, bytes] : CardFiles()) {
        if (!path.starts_with("/DCIM/")) continue;
        const std::filesystem::path written = out / path.substr(1);
        ASSERT_TRUE(std::filesystem::exists(written)) << written;
        EXPECT_EQ(ReadFileBytes(written), bytes) << written;
    }
}

// The complete listing of the quick-formatted card as DFXML: valid against the schema of its
// elements, the lost folders by their names, every file's run the clusters of the JSON listing.
TEST_F(LostFolderName, TheCompleteListingAsDfxmlIsValidAndItsRunsAreTheJsonClusters) {
    const VarnelRun dfxml = RunVarnelWith({"list", "-c", "-f", "dfxml", Image()});
    ASSERT_EQ(dfxml.status, 0) << dfxml.err;
    const std::string path = *dir_ / "list.xml";
    std::ofstream(path) << dfxml.out;
    EXPECT_EQ(DfxmlSchemaErrors(path), "");
    EXPECT_NE(dfxml.out.find("<filename>DCIM/100CANON/IMG_0001.JPG</filename>"), std::string::npos);
    const VarnelRun json = RunVarnelWith({"list", "-c", "-f", "json", Image()});
    int files = 0;
    EXPECT_EQ(
        RunsDifferFromJsonClusters(dfxml.out, nlohmann::json::parse(json.out), Image(), files), "");
    EXPECT_EQ(files, static_cast<int>(CardFiles().size()));
}

// A card formatted twice, a camera folder tree written before each format: the first tree was
// written after a large file, so the second one, written from the start of the data area, left
// it whole. Both old top folders hold camera folders; neither may take the other's name.
TEST(LostFolderNames, TwoOldCameraTreesStayApart) {
    const TempDir dir;
    const std::string image = dir / "card.img";
    const MtoolsImage card = MtoolsImage::MakeFatImage(image, FatType::Fat32, 64);
    card.McopyBytes(std::vector<uint8_t>(2 << 20, 'f'), "/FILLER.BIN");
    card.Mmd("/DCIM");
    card.Mmd("/DCIM/100CANON");
    card.McopyBytes(Photo(1), "/DCIM/100CANON/IMG_0001.JPG");
    RunToolOrFail({"mkfs.fat", "-F", "32", image});
    card.Mmd("/DCIM");
    card.Mmd("/DCIM/100CANON");
    card.McopyBytes(Photo(2), "/DCIM/100CANON/IMG_0201.JPG");
    RunToolOrFail({"mkfs.fat", "-F", "32", image});

    const VarnelRun run = RunVarnelWith({"list", "-c", "-f", "json", image});
    ASSERT_EQ(run.status, 0) << run.err;
    std::map<std::string, int> folders;
    for (const nlohmann::json& item : nlohmann::json::parse(run.out)) {
        const std::string path = item["path"];
        if (path.ends_with(".JPG")) ++folders[path.substr(0, path.find('/', 1))];
    }
    EXPECT_EQ(folders, (std::map<std::string, int>{{"/DCIM", 1}, {"/DCIM (2)", 1}}));

    const std::filesystem::path out = dir / "out";
    ASSERT_EQ(RunVarnelWith({"recover", "--all", "--complete", image, "--to", out}).status, 0);
    int photos = 0;
    for (const auto& f : std::filesystem::recursive_directory_iterator(out))
        if (f.path().extension() == ".JPG") {
            ++photos;
            EXPECT_EQ(f.path().parent_path().filename(), "100CANON") << f.path();
        }
    EXPECT_EQ(photos, 2);
}

}  // namespace
