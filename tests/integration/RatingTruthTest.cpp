#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/TempDir.h"
#include "fixtures/ToolProcess.h"
#include "fixtures/VarnelRun.h"
#include "recover/Sha256.h"

namespace fs = std::filesystem;

namespace {

const fs::path kScript = fs::path(__FILE__).parent_path() / "../../scripts/make-rating-images";

std::string FileSha256(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Sha256 hash;
    hash.Add(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return hash.Hex();
}

struct Deleted {
    std::string path;      // on the volume
    std::string original;  // in orig/
};

// What a scan and a recovery made of the deleted files of one image, judged by the SHA-256
// of each recovered file against its original.
struct Tally {
    int files = 0;
    int rightNames = 0;  // listed under the path they had
    int right = 0;       // recovered byte for byte
    int wrong = 0;
    int wrongButGood = 0;
    std::map<std::string, std::string> ratings;  // path -> rating
};

std::ostream& operator<<(std::ostream& os, const Tally& t) {
    return os << t.files << " files, names right " << t.rightNames << ", right " << t.right
              << ", wrong " << t.wrong << ", wrong but good " << t.wrongButGood;
}

// The images are made once: ImageMagick, Ghostscript and (as root) a FUSE mount take seconds.
class RatingTruth : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        const ToolResult made = RunTool({"bash", kScript.string(), dir_->path().string()});
        madeOk_ = made.exitCode == 0;
        if (!madeOk_) std::cerr << made.err;
        std::ifstream manifest(dir_->path() / "manifest");
        std::string line;
        while (std::getline(manifest, line)) {
            std::istringstream fields(line);
            std::string image, path, original;
            std::getline(fields, image, '\t');
            std::getline(fields, path, '\t');
            std::getline(fields, original, '\t');
            (*manifest_)[image].push_back({path, original});
        }
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
        manifest_->clear();
    }

    void SetUp() override {
        if (!madeOk_) GTEST_SKIP() << "make-rating-images failed (tools missing?)";
    }

    static fs::path Image(const std::string& name) { return dir_->path() / name; }

    // The deleted files of `image` that still have an entry as The Sleuth Kit reads it: a
    // driver may clear the entry of the last file of a directory instead of marking it.
    static std::vector<Deleted> OnTheVolume(const std::string& image) {
        std::set<std::string> fls;
        for (const std::string& line : SplitLines(RunToolOrFail({"fls", "-rp", Image(image)}))) {
            if (line.rfind("r/r * ", 0) == 0) fls.insert("/" + line.substr(line.find('\t') + 1));
        }
        std::vector<Deleted> files;
        for (const Deleted& d : (*manifest_)[image])
            if (fls.count(d.path)) files.push_back(d);
        return files;
    }

    static Tally Judge(const std::string& image, const std::vector<Deleted>& files) {
        Tally t;
        const VarnelRun list = RunVarnelWith({"list", "--format", "json", Image(image)});
        EXPECT_EQ(list.status, 0) << list.err;
        const nlohmann::json records = nlohmann::json::parse(list.out);
        std::map<std::string, std::string> rating;
        for (const auto& r : records)
            if (r["kind"] == "file") rating[r["path"]] = r["rating"];
        const fs::path out = dir_->path() / ("recovered-" + image);
        RunVarnelWith({"recover", Image(image), "--to", out.string(), "--all"});
        for (const Deleted& d : files) {
            ++t.files;
            const auto found = rating.find(d.path);
            const bool listed = found != rating.end();
            if (listed) ++t.rightNames;
            const fs::path recovered = out / d.path.substr(1);
            const bool same =
                listed && fs::exists(recovered) &&
                FileSha256(recovered) == FileSha256(dir_->path() / "orig" / d.original);
            if (same) {
                ++t.right;
            } else {
                ++t.wrong;
                if (listed && found->second == "good") ++t.wrongButGood;
            }
            t.ratings[d.path] = listed ? found->second : "missing";
        }
        std::cout << image << ": " << t << '\n';
        return t;
    }

    static TempDir* dir_;
    static bool madeOk_;
    static std::map<std::string, std::vector<Deleted>>* manifest_;
};

TempDir* RatingTruth::dir_ = nullptr;
bool RatingTruth::madeOk_ = false;
std::map<std::string, std::vector<Deleted>>* RatingTruth::manifest_ =
    new std::map<std::string, std::vector<Deleted>>();

// Windows cleared the high start words of photos beyond cluster 65,535: every one whose
// clusters are free comes back, and none that comes back wrong is called "good".
TEST_F(RatingTruth, PhotosDeletedTheWindowsWayComeBack) {
    const std::vector<Deleted> files = OnTheVolume("windows-photos.img");
    ASSERT_EQ(files.size(), 23u);
    const Tally t = Judge("windows-photos.img", files);
    EXPECT_EQ(t.wrongButGood, 0);
    EXPECT_GE(t.right * 10, t.files * 9) << t;
}

// The same card with the filler deleted too: the places the entries point at are free and
// hold the filler's bytes; free clusters alone would call every photo there "good".
TEST_F(RatingTruth, PhotosAreNotTakenFromTheFreePlacesTheirEntriesPointAt) {
    const std::vector<Deleted> files = OnTheVolume("windows-photos-freed.img");
    ASSERT_EQ(files.size(), 23u);
    const Tally t = Judge("windows-photos-freed.img", files);
    EXPECT_EQ(t.wrongButGood, 0);
    EXPECT_GE(t.right * 10, t.files * 9) << t;
}

// Files deleted and then written over by files deleted later: two entries claim the same
// clusters, at most one can be right, and neither is "good".
TEST_F(RatingTruth, OverlappingClaimsAreNeverGood) {
    const Tally t = Judge("overlap.img", OnTheVolume("overlap.img"));
    EXPECT_EQ(t.wrongButGood, 0) << t;
    // The new picture took the old files' clusters; the archive and the photo after it did not.
    for (const char* path : {"/Old/Old report.pdf", "/Old/Old photo.jpg", "/New picture.png"})
        EXPECT_EQ(t.ratings.at(path), "fair") << path;
    for (const char* path : {"/New archive.zip", "/Alone.jpg"})
        EXPECT_EQ(t.ratings.at(path), "good") << path;
    EXPECT_EQ(t.right, 3) << t;
}

// Pairs of files written interleaved by a FUSE driver, whose short aliases ("~1") do not
// derive from the long names: every long name survives, no wrong file is "good".
TEST_F(RatingTruth, InterleavedFilesOfAFuseDriver) {
    if (!fs::exists(Image("fusefat.img"))) GTEST_SKIP() << "needs root, FUSE, a loop device";
    const std::vector<Deleted> files = OnTheVolume("fusefat.img");
    ASSERT_GE(files.size(), 10u);
    const Tally t = Judge("fusefat.img", files);
    EXPECT_EQ(t.rightNames, t.files) << t;
    EXPECT_EQ(t.wrongButGood, 0) << t;
}

}  // namespace
