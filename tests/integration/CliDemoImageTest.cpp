/*
 * Runs the demo image script and checks that its image is reproducible, that listing it shows the
 * promised deleted files, and that recovery gives back the original bytes. The fixture makes a new
 * image for each test. Noise and Typed compute the script's file contents a second time, so their
 * sizes and seeds have to match the script's.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fixtures/FileBytes.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolProcess.h"
#include "fixtures/VarnelRun.h"

namespace fs = std::filesystem;

namespace {

// Found relative to this source file, so the source tree must still be in place when the test
// runs.
const fs::path kScript = fs::path(__FILE__).parent_path() / "../../scripts/make-demo-image";

// The script's file contents: a Park-Miller sequence, one byte per step.
std::vector<uint8_t> Noise(size_t count, int64_t seed) {
    std::vector<uint8_t> bytes(count);
    int64_t x = seed;
    for (uint8_t& b : bytes) {
        // The product stays below 2^46 and cannot overflow 64 bits. Seed 11 gives 184877 first,
        // whose low byte is 45. A seed of 0 would yield zeros throughout.
        x = x * 16807 % 2147483647;
        b = static_cast<uint8_t>(x % 256);
    }
    return bytes;
}

// The script's typed files: Noise between the start and the end of a JPEG, a PDF or an MP4.
std::vector<uint8_t> Typed(const std::string& kind, size_t count, int64_t seed) {
    std::string head, tail;
    if (kind == "jpg") {
        // The explicit length is needed because the bytes contain NULs, at which a plain C string
        // would end.
        head =
            std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
        tail = "\xFF\xD9";
    } else if (kind == "pdf") {
        head = "%PDF-1.4\n";
        tail = "\n%%EOF\n";
    } else {
        // The literal is split after \x18 because the f of ftyp would otherwise be read as another
        // hex digit. Any kind other than jpg and pdf ends up here, without a tail.
        head = std::string(
            "\x00\x00\x00\x18"
            "ftypmp42\x00\x00\x00\x00mp42isom",
            24);
    }
    std::vector<uint8_t> bytes(head.begin(), head.end());
    // The count covers head and tail, so a JPEG of 61440 bytes holds 61418 bytes of noise. A count
    // smaller than head and tail together would wrap around.
    const std::vector<uint8_t> noise = Noise(count - head.size() - tail.size(), seed);
    bytes.insert(bytes.end(), noise.begin(), noise.end());
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// Returns the first match, or null. The pointer leads into the list, so it is valid only as long
// as the list is.
const nlohmann::json* FindPath(const nlohmann::json& list, const std::string& path) {
    for (const auto& item : list) {
        if (item["path"] == path) return &item;
    }
    return nullptr;
}

class CliDemoImage : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kScript)) << kScript;
        RunToolOrFail({"bash", kScript.string(), image_});
    }
    TempDir dir_;
    // Initialised from dir_, which therefore has to be declared before it.
    std::string image_ = dir_ / "demo.img";
};

TEST_F(CliDemoImage, IsTheSameOnEveryRun) {
    const std::string second = dir_ / "again.img";
    RunToolOrFail({"bash", kScript.string(), second});
    EXPECT_TRUE(ReadFileBytes(image_) == ReadFileBytes(second));
}

TEST_F(CliDemoImage, HoldsWhatItsDescriptionPromises) {
    const VarnelRun run = RunVarnelWith({"list", "--complete", "--format", "json", image_});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json list = nlohmann::json::parse(run.out);

    const auto* photo = FindPath(list, "/Fotos/Hochzeit Café.jpg");
    ASSERT_NE(photo, nullptr) << run.out;
    EXPECT_EQ((*photo)["rating"], "good");
    const auto* slides = FindPath(list, "/Dokumente/Präsentation.pptx");
    ASSERT_NE(slides, nullptr);
    EXPECT_EQ((*slides)["rating"], "fair");
    ASSERT_NE(FindPath(list, "/Dokumente/Résumé 2026.pdf"), nullptr);
    ASSERT_NE(FindPath(list, "/Urlaub 2025/Videos/Sonnenuntergang am Meer.mp4"), nullptr);
    EXPECT_EQ((*FindPath(list, "/Urlaub 2025"))["kind"], "deleted-dir");
    int memos = 0;
    // Both files lost their first character and now share one path, so they are counted; FindPath
    // would stop at the first.
    for (const auto& item : list) memos += item["path"] == "/?EMO.TXT" ? 1 : 0;
    EXPECT_EQ(memos, 2);

    // The lost directory: after the walk's records, directly under the root.
    const auto& last = list.back();
    EXPECT_EQ(last["name"], "Rechnung März.txt");
    // The directory's own name is not fixed here, so its path is derived from the file found in
    // it.
    const std::string lost = fs::path(last["path"].get<std::string>()).parent_path().string();
    EXPECT_EQ((*FindPath(list, lost))["kind"], "deleted-dir");
    EXPECT_NE(FindPath(list, lost + "/Steuer 2019.pdf"), nullptr);

    const VarnelRun standard = RunVarnelWith({"list", "--format", "json", image_});
    // The parsed list is a temporary, so the result may be compared with null but not followed.
    EXPECT_EQ(FindPath(nlohmann::json::parse(standard.out), lost), nullptr);
}

TEST_F(CliDemoImage, RecoversItsGoodFilesByteForByte) {
    const std::string out = dir_ / "recovered";
    const VarnelRun run = RunVarnelWith({"recover", image_, "--to", out, "--all", "--complete"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ReadFileBytes(out + "/Fotos/Hochzeit Café.jpg") == Typed("jpg", 61440, 11));
    EXPECT_TRUE(ReadFileBytes(out + "/Dokumente/Résumé 2026.pdf") == Typed("pdf", 40960, 21));
    EXPECT_TRUE(ReadFileBytes(out + "/Urlaub 2025/Videos/Sonnenuntergang am Meer.mp4") ==
                Typed("mp4", 50000, 43));
    // The lost first character becomes an underscore on disk, and the second file of that name
    // gets a number.
    EXPECT_TRUE(fs::exists(out + "/_EMO.TXT"));
    EXPECT_TRUE(fs::exists(out + "/_EMO (2).TXT"));
    // The placeholder wrote into the presentation's start cluster and the shopping list took
    // the three clusters after it: the engine steps over those, so the second cluster written
    // is the presentation's fifth.
    const std::vector<uint8_t> slides = ReadFileBytes(out + "/Dokumente/Präsentation.pptx");
    const std::vector<uint8_t> written = Noise(81920, 22);
    const std::vector<uint8_t> placeholder = Noise(100, 31);
    constexpr size_t kCluster = 2048;
    // Equal sizes keep the comparisons below within both buffers.
    ASSERT_EQ(slides.size(), written.size());
    EXPECT_TRUE(std::equal(placeholder.begin(), placeholder.end(), slides.begin()));
    // Bytes 2048 to 4095 of the recovered file are compared with bytes 8192 to 10239 of the one
    // written.
    EXPECT_TRUE(std::equal(slides.begin() + kCluster, slides.begin() + 2 * kCluster,
                           written.begin() + 4 * kCluster));
}

}  // namespace
