// The lost first letter of 8.3 names on camera cards written with mtools: every deleted photo
// whose folder (or a camera folder beside it) holds live photos of its pattern gets its name
// back, and where two letters fit, or the name is taken, nothing is guessed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fixtures/CameraCards.h"
#include "fixtures/FileBytes.h"
#include "fixtures/TempDir.h"
#include "fixtures/VarnelRun.h"

namespace {

// Each test runs once per FAT type. The two cards are shared through the static dir_, and tests
// that recover files write into a TempDir of their own, so no test depends on another's order.
class FirstLetterGuess : public testing::TestWithParam<FatType> {
  protected:
    // Runs once for both parameters, so both images are made here, before GetParam() has a value
    // to choose by.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        MakeFatCameraCard(*dir_ / "fat32.img", FatType::Fat32);
        MakeFatCameraCard(*dir_ / "fat16.img", FatType::Fat16);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string ImagePath() {
        return *dir_ / (GetParam() == FatType::Fat32 ? "fat32.img" : "fat16.img");
    }
    // Every found file and deleted directory: path -> its record.
    static std::map<std::string, nlohmann::json> Found(std::vector<std::string> options = {}) {
        // Put in front, so the command and image precede the caller's options: list -f json
        // <image> --no-name-guess.
        options.insert(options.begin(), {"list", "-f", "json", ImagePath()});
        const VarnelRun run = RunVarnelWith(options);
        // EXPECT, not ASSERT: a fatal assertion can't be used in a function that returns a value.
        EXPECT_EQ(run.status, 0) << run.err;
        std::map<std::string, nlohmann::json> found;
        for (const nlohmann::json& item : nlohmann::json::parse(run.out)) {
            // Live directories are dropped. Two records with the same path would leave only the
            // later one in the map.
            if (item["kind"] != "dir") found[item["path"]] = item;
        }
        return found;
    }

    // Static because gtest builds a new fixture object for each test.
    static TempDir* dir_;
};
TempDir* FirstLetterGuess::dir_ = nullptr;

bool InCameraFolder(const std::string& path) {
    return path.starts_with("/DCIM/");
}

TEST_P(FirstLetterGuess, EveryDeletedPhotoBesideLivePhotosHasItsName) {
    const std::map<std::string, nlohmann::json> found = Found();
    int photos = 0;
    for (const CameraPhoto& photo : CameraCardPhotos()) {
        if (!photo.deleted || !InCameraFolder(photo.path)) continue;
        ++photos;
        const auto it = found.find(photo.path);
        // Must be fatal: the lines below dereference the iterator.
        ASSERT_NE(it, found.end()) << photo.path << " not found under its own name";
        EXPECT_EQ(it->second["firstCharFrom"], "siblings") << photo.path;
        EXPECT_FALSE(it->second["firstCharLost"].get<bool>());
        EXPECT_NE(it->second["reason"].get<std::string>().find("first letter"), std::string::npos);
    }
    // Keeps the loop from passing with nothing checked; it changes with the deleted /DCIM photos
    // in the fixture.
    EXPECT_EQ(photos, 8);
    // The deleted camera folder takes its number from the folders beside it.
    ASSERT_EQ(found.count("/DCIM/102CANON"), 1u);
    EXPECT_EQ(found.at("/DCIM/102CANON")["firstCharFrom"], "siblings");
    for (const auto& [path, item] : found) {
        // Searches the whole path, so a folder's lost letter counts too.
        if (InCameraFolder(path)) EXPECT_EQ(path.find('?'), std::string::npos) << path;
    }
}

TEST_P(FirstLetterGuess, TwoLettersThatFitOrANameTakenLeaveTheQuestionMark) {
    const std::map<std::string, nlohmann::json> found = Found();
    for (const std::string path : {"/MIXED/?MG_0003.JPG", "/TAKEN/?MG_0007.JPG"}) {
        ASSERT_EQ(found.count(path), 1u) << path;
        // An unguessed name has a null source and stays marked as lost, the reverse of a name
        // restored from its siblings.
        EXPECT_TRUE(found.at(path)["firstCharFrom"].is_null()) << path;
        EXPECT_TRUE(found.at(path)["firstCharLost"].get<bool>()) << path;
    }
}

TEST_P(FirstLetterGuess, NoNameGuessKeepsTheNamesOfBefore) {
    const std::map<std::string, nlohmann::json> found = Found({"--no-name-guess"});
    EXPECT_EQ(found.count("/DCIM/100CANON/?MG_0102.JPG"), 1u);
    // Here both the folder and the photo keep their question marks, so the path has two.
    EXPECT_EQ(found.count("/DCIM/?02CANON/?MG_0301.JPG"), 1u);
    for (const auto& [path, item] : found) EXPECT_TRUE(item["firstCharFrom"].is_null()) << path;
}

TEST_P(FirstLetterGuess, RecoveredPhotosAreWrittenUnderTheGuessedNames) {
    TempDir out;
    const VarnelRun run =
        RunVarnelWith({"recover", ImagePath(), "--all", "--to", out.path().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<CameraPhoto>& photos = CameraCardPhotos();
    // By index, because a photo's position in the list also selects its expected bytes.
    for (size_t i = 0; i < photos.size(); ++i) {
        if (!photos[i].deleted || !InCameraFolder(photos[i].path)) continue;
        // The leading slash must go: joining an absolute path would discard out.path().
        const std::filesystem::path written = out.path() / photos[i].path.substr(1);
        ASSERT_TRUE(std::filesystem::exists(written)) << written;
        EXPECT_EQ(ReadFileBytes(written), CameraPhotoBytes(static_cast<int>(i))) << written;
    }
    // On disk the unknown letter is written as an underscore, not as the question mark of the
    // listing.
    EXPECT_TRUE(std::filesystem::exists(out.path() / "MIXED/_MG_0003.JPG"));
    EXPECT_TRUE(std::filesystem::exists(out.path() / "TAKEN/_MG_0007.JPG"));
}

// The user types the letter the name lost, in a path or a pattern.
TEST_P(FirstLetterGuess, APathWithTheLetterTypedRecoversTheNameThatLostIt) {
    TempDir out;
    const VarnelRun run = RunVarnelWith({"recover", ImagePath(), "/TAKEN/IMG_0007.JPG",
                                         "/MIXED/CMG_*.JPG", "--to", out.path().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> written;
    for (const auto& file : std::filesystem::recursive_directory_iterator(out.path()))
        if (file.is_regular_file()) written.push_back(file.path().filename().string());
    // Directory iteration has no fixed order.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"_MG_0003.JPG", "_MG_0007.JPG"}));
    // Only the first letter is forgiven: with 0008 for 0007 the command must fail.
    EXPECT_NE(
        RunVarnelWith({"recover", ImagePath(), "/TAKEN/IMG_0008.JPG", "--to", out.path().string()})
            .status,
        0);
}

INSTANTIATE_TEST_SUITE_P(Cards, FirstLetterGuess, testing::Values(FatType::Fat32, FatType::Fat16),
                         [](const auto& test) {
                             // These become test name suffixes, so they must be unique and
                             // alphanumeric.
                             return test.param == FatType::Fat32 ? "fat32" : "fat16";
                         });

}  // namespace
