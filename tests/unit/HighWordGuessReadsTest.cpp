#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "scan/HighWordGuess.h"

namespace {

const std::string kJpegHead("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00",
                            20);

// A FAT32 volume of 200,000 one-sector clusters in memory that counts the clusters the guess
// reads and the places it asks the FAT about.
struct CountingVolume {
    static constexpr bool kIsFat32 = true;
    uint32_t clusterLimit = 200000;
    uint32_t bytesPerSector = 512;
    uint32_t sectorsPerCluster = 1;
    uint32_t firstDataSector = 0;

    std::set<uint32_t> inUse;
    std::map<uint32_t, std::string> heads;  // the bytes a cluster begins with; others blank
    int reads = 0;
    std::vector<uint32_t> firstSectors;  // of each read
    int fatQuestions = 0;

    bool IsFreeCluster(uint32_t cluster) {
        ++fatQuestions;
        return inUse.count(cluster) == 0;
    }
    int ReadScatteredSectors(uint32_t firstSector, uint32_t count, uint8_t* buffer) {
        ++reads;
        firstSectors.push_back(firstSector);
        for (uint32_t s = 0; s < count; ++s) {
            std::string bytes(512, '\0');
            const auto found = heads.find(firstSector + s + 2);
            if (found != heads.end()) bytes.replace(0, found->second.size(), found->second);
            std::copy(bytes.begin(), bytes.end(), buffer + size_t{s} * 512);
        }
        return 0;
    }
};

struct GuessCase {
    const char* what;
    std::string name;
    bool lowInUse;
    std::string lowHead;  // empty: blank
    std::vector<uint32_t> neighbours;
    int reads;            // clusters read by the guess
    bool asksEveryPlace;  // whether the FAT is asked about every place low + k x 65536
    uint32_t start;
    bool unsure = false;  // listed where it points without evidence, never "good"
    std::string farHead = kJpegHead + "the photo";  // what the place two steps on begins with
};

void PrintTo(const GuessCase& c, std::ostream* os) {
    *os << c.what;
}

class HighWordGuessReads : public testing::TestWithParam<GuessCase> {};

TEST_P(HighWordGuessReads, ReadsOnlyWhatCanChangeTheAnswer) {
    const GuessCase& c = GetParam();
    CountingVolume v;
    constexpr uint32_t kLow = 4000;
    if (c.lowInUse) v.inUse.insert(kLow);
    if (!c.lowHead.empty()) v.heads[kLow] = c.lowHead;
    v.heads[kLow + 2 * HIGH_WORD_STEP] = c.farHead;
    const StartChoice got = ChooseStartCluster(v, kLow, 3000, c.name, c.neighbours);
    EXPECT_EQ(v.reads, c.reads) << c.what;
    EXPECT_EQ(v.fatQuestions > 2, c.asksEveryPlace) << c.what << ": " << v.fatQuestions;
    EXPECT_EQ(got.start, c.start) << c.what;
    EXPECT_EQ(got.unsure, c.unsure) << c.what;
}

const uint32_t kFar = 4000 + 2 * HIGH_WORD_STEP;

INSTANTIATE_TEST_SUITE_P(
    Cases, HighWordGuessReads,
    testing::Values(
        // A text file where its neighbours lie: nothing could move it, nothing is read.
        GuessCase{"text beside its neighbours",
                  "NOTES.TXT",
                  false,
                  "old words",
                  {3990, 4010},
                  0,
                  false,
                  4000},
        // A photo whose low place begins as a JPEG: that one read decides.
        GuessCase{
            "photo at its low place", "IMG_0001.JPG", false, kJpegHead, {3990}, 1, false, 4000},
        // Its neighbour lies two steps on: the place by it is read first and proves itself;
        // where the entry points is neither read nor the other places asked about.
        GuessCase{"photo whose low place is not a JPEG",
                  "IMG_0002.JPG",
                  false,
                  "old words",
                  {kFar - 8},
                  1,
                  false,
                  kFar},
        // Without a neighbour, the low place holding other bytes leaves the low word alone in
        // doubt: the places are read, and the one JPEG among them is taken.
        GuessCase{"photo without neighbours whose low place is not a JPEG",
                  "IMG_0008.JPG",
                  false,
                  "old words",
                  {},
                  3,
                  true,
                  kFar},
        // The entries on both sides lie by the low place, which holds some other file's bytes:
        // it was written among them and its clusters were reused. It stays there, unsure; the
        // JPEG half a step and more away from both is not read.
        GuessCase{"photo between neighbours by its low place",
                  "IMG_0004.JPG",
                  false,
                  "old words",
                  {3990, 4010},
                  1,
                  false,
                  4000,
                  true},
        // One neighbour by the low place is not enough: a camera's new photos follow its old
        // ones in the folder, and the new photo is found by its bytes.
        GuessCase{"photo after an old one by its low place",
                  "IMG_0005.JPG",
                  false,
                  "old words",
                  {3990},
                  3,
                  true,
                  kFar},
        // Both neighbours lie two steps on, where a JPEG begins: that place is read first and
        // proves itself. The JPEG where the entry points is another photo's, which lies there.
        GuessCase{"photo among its neighbours away from a JPEG at its low place",
                  "IMG_0006.JPG",
                  false,
                  kJpegHead,
                  {kFar - 8, kFar + 8},
                  1,
                  false,
                  kFar},
        // The place among both neighbours holds other bytes: its clusters were reused, as
        // between neighbours by the low place. It stays there, unsure; nothing else is read.
        GuessCase{"photo among its neighbours where other bytes lie",
                  "IMG_0007.JPG",
                  false,
                  "old words",
                  {kFar - 8, kFar + 8},
                  1,
                  false,
                  kFar,
                  true,
                  "other words"},
        // The low place is in use: the place by the neighbour is asked about, and proves
        // itself.
        GuessCase{"photo whose low place is in use",
                  "IMG_0003.JPG",
                  true,
                  "",
                  {kFar - 8},
                  1,
                  false,
                  kFar},
        // A text file whose neighbours lie far from where it points: the FAT and the bytes
        // still choose (blank places are no file's start).
        GuessCase{"text away from its neighbours",
                  "NOTES.TXT",
                  false,
                  "old words",
                  {kFar + 8},
                  3,
                  true,
                  kFar},
        GuessCase{"text whose low place is in use", "NOTES.TXT", true, "", {3990}, 2, true, kFar}),
    [](const testing::TestParamInfo<GuessCase>& param) {
        std::string name;
        for (char ch : std::string(param.param.what))
            if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
        return name;
    });

// The photo before this one in the folder ends just before the place among the neighbours:
// its last bytes come with this head in one request, as the content checks will ask for
// them, and so cost the card nothing more. An end further away is not read.
TEST(HighWordGuessReadsTail, TheEndOfThePhotoBeforeComesWithTheHead) {
    constexpr uint32_t kLow = 4000;
    const uint32_t headSector = kFar - 2;  // one-sector clusters from sector 0
    for (const auto& [tailSector, firstRead] : std::vector<std::pair<uint32_t, uint32_t>>{
             {headSector - 5, headSector - 5}, {headSector - 200, headSector}}) {
        CountingVolume v;
        v.heads[kLow] = "old words";
        v.heads[kFar] = kJpegHead + "the photo";
        const StartChoice got =
            ChooseStartCluster(v, kLow, 3000, "IMG_0009.JPG", {kFar - 8, kFar + 8}, tailSector);
        EXPECT_EQ(got.start, kFar);
        EXPECT_FALSE(got.unsure);
        ASSERT_EQ(v.reads, 1);
        EXPECT_EQ(v.firstSectors[0], firstRead);
    }
}

// A deleted folder whose own cluster still holds the "." entry naming it stays there, whatever
// the other places hold: they are neither asked about nor read.
TEST(HighWordGuessReadsFolder, AFolderWhoseDotEntryNamesItsLowPlaceReadsThatPlaceAlone) {
    CountingVolume v;
    constexpr uint32_t kLow = 4000;
    std::string dot(32, '\0');
    dot.replace(0, 11, ".          ");
    dot[DIR_ATTRIBUTES] = static_cast<char>(ATTR_DIRECTORY);
    dot[DIR_CLUSTER_LOW] = static_cast<char>(kLow & 0xFF);
    dot[DIR_CLUSTER_LOW + 1] = static_cast<char>(kLow >> 8);
    v.heads[kLow] = dot;
    EXPECT_EQ(ChooseDirectoryStart(v, kLow), kLow);
    EXPECT_EQ(v.reads, 1);
    EXPECT_EQ(v.fatQuestions, 1);
}

}  // namespace
