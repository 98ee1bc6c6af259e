/*
 * Tests the plausibility checks on raw 32-byte FAT directory entries and the rating of how well a
 * deleted file can be recovered. Packed date and time words are tested first, on their own. The
 * entry checks and the rating then run on FakeVolume, a struct whose geometry and cluster map each
 * test sets directly, so a boundary can be hit without a disk image. Parameter tables carry the
 * expected flags or rating, and separate tests cover large volumes and disabled chain tests. The
 * last two tests repeat key cases through FatVolume and Fat32Volume, whose fields are filled by
 * hand.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <ostream>

#include "fat/Fat32Volume.h"
#include "fat/FatVolume.h"
#include "fixtures/RawEntry.h"
#include "scan/EntryChecks.h"
#include "scan/EntryChecksImpl.h"
#include "volume/LittleEndian.h"

namespace {

// Packs a FAT date: years since 1980 from bit 9, month from bit 5, day in the low five bits.
// Nothing is range-checked, so impossible dates can be built: Date(2024, 13, 1) gives 0x59A1,
// because 13 still fits the four month bits.
constexpr uint16_t Date(unsigned year, unsigned month, unsigned day) {
    return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}

// The seconds field counts two-second steps, so 29 means 58 seconds. Hour 24, minute 60 and field
// 31 all fit their bits and can be packed as invalid input.
constexpr uint16_t Time(unsigned hours, unsigned minutes, unsigned secondsField) {
    return static_cast<uint16_t>(hours << 11 | minutes << 5 | secondsField);
}

struct WordCase {
    uint16_t word;
    bool valid;
};

class CheckDateTest : public testing::TestWithParam<WordCase> {};

TEST_P(CheckDateTest, Classifies) {
    EXPECT_EQ(CheckDate(GetParam().word), GetParam().valid) << std::hex << GetParam().word;
}

// Word 0 fails because its month and day are both 0. The day is held only against 31 and not
// against the length of the month, which is why 31 February passes.
INSTANTIATE_TEST_SUITE_P(Dates, CheckDateTest,
                         testing::Values(WordCase{0, false}, WordCase{0x0021, true},  // 1980-01-01
                                         WordCase{Date(2024, 13, 1), false},
                                         WordCase{Date(2024, 0, 1), false},
                                         WordCase{Date(2024, 1, 0), false},
                                         WordCase{Date(2024, 2, 31), true},
                                         WordCase{Date(2099, 12, 31), true},   // year field 119
                                         WordCase{Date(2100, 1, 1), false}));  // year field 120

class CheckTimeTest : public testing::TestWithParam<WordCase> {};

TEST_P(CheckTimeTest, Classifies) {
    EXPECT_EQ(CheckTime(GetParam().word), GetParam().valid) << std::hex << GetParam().word;
}

// Unlike a zero date, a zero time is valid: it is midnight.
INSTANTIATE_TEST_SUITE_P(Times, CheckTimeTest,
                         testing::Values(WordCase{0, true}, WordCase{Time(23, 59, 29), true},
                                         WordCase{Time(12, 0, 30), true},  // 60 seconds
                                         WordCase{Time(12, 0, 31), false},
                                         WordCase{Time(12, 60, 0), false},
                                         WordCase{Time(24, 0, 0), false}));

// A volume with only what the checks ask of it; the FAT holds the clusters in use.
struct FakeVolume {
    // The first cluster number past the end, so valid clusters run from 2 to 999.
    uint32_t clusterLimit = 1000;
    uint32_t bytesPerSector = 512;
    uint32_t sectorsPerCluster = 8;
    // With 512-byte sectors this makes 4096000 bytes, the limit that the file size cases below
    // probe.
    uint32_t totalSectors = 8000;
    bool fat32 = false;
    bool chainTestsDisabled = false;
    std::map<uint32_t, uint32_t> fat;

    uint32_t EntryStartCluster(const uint8_t* e) const {
        return fat32 ? Fat32EntryStartCluster(e) : FatEntryStartCluster(e);
    }
    // A cluster that is missing from the map or at or past the limit reads as 0, the same as a
    // free one. Callers that care about the range have to compare with clusterLimit themselves.
    uint32_t FatEntry(uint32_t cluster) const {
        const auto it = fat.find(cluster);
        return cluster >= clusterLimit || it == fat.end() ? 0 : it->second;
    }
    bool IsFreeCluster(uint32_t cluster) const { return FatEntry(cluster) == 0; }
    // Tells whether a start cluster and size fit a file whose space is free. Cluster 0 passes only
    // with size 0, and a real cluster only with a nonzero size. With only cluster 7 in use, (5,
    // 100) gives 1, while (7, 100), (5, 0) and (0, 100) give 0.
    int IsFreeStart(uint32_t cluster, uint32_t size) const {
        if (cluster >= clusterLimit || cluster == 1) return 0;
        if (cluster == 0) return size == 0 ? 1 : 0;
        return size != 0 && FatEntry(cluster) == 0 ? 1 : 0;
    }
    bool ChainTestsDisabled() const { return chainTestsDisabled; }
};

using Entry = std::array<uint8_t, 32>;

// name11 must hold at least 11 bytes, since exactly 11 are copied whatever its terminator says;
// short names need padding with spaces. The date and time are valid, so a case raises those flags
// only if it overwrites them.
Entry MakeEntry(const char* name11, uint8_t attributes, uint32_t start, uint32_t size) {
    return MakeRawEntry(std::string(name11, 11), attributes, start, size, Date(2020, 5, 17),
                        Time(10, 30, 0));
}

Entry DeletedFile(uint32_t start, uint32_t size) {
    // 0xE5 as the first name byte marks a deleted entry. The literal is split because a hex escape
    // takes in every hex digit that follows, and the E of EADME is one.
    Entry e = MakeEntry(
        "\xE5"
        "EADME  TXT",
        0x20, start, size);
    return e;
}

class AttributeTest : public testing::TestWithParam<std::pair<uint8_t, bool>> {};

TEST_P(AttributeTest, FlagsImpossibleCombinations) {
    FakeVolume v;
    const Entry e = MakeEntry(
        "\xE5"
        "AME       ",
        GetParam().first, 5, 0);
    // Only the attribute bit is compared, so other flags cannot affect the result.
    EXPECT_EQ((CheckEntryOn(v, e.data(), 0) & ENTRY_BAD_ATTRIBUTES) != 0, GetParam().second);
}

// 0x18 and 0x3F both combine the directory bit 0x10 with the volume label bit 0x08, and 0x40 lies
// above the six defined attribute bits. 0x27 is an ordinary file with read-only, hidden, system
// and archive set.
INSTANTIATE_TEST_SUITE_P(Attributes, AttributeTest,
                         testing::Values(std::pair<uint8_t, bool>{0x18, true},
                                         std::pair{0x3F, true}, std::pair{0x40, true},
                                         std::pair{0x10, false}, std::pair{0x08, false},
                                         std::pair{0x20, false}, std::pair{0x27, false}));

struct EntryCase {
    const char* what;
    Entry entry;
    int skipChainTest;
    int flags;
};

// GoogleTest finds this overload by argument type and prints the case name instead of a dump of
// the object's bytes.
void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.what;
}

class CheckEntryTest : public testing::TestWithParam<EntryCase> {};

// Cluster 7 is in use, every other cluster is free.
TEST_P(CheckEntryTest, GivesFlags) {
    FakeVolume v;
    v.fat[7] = 0xFFFF;
    EXPECT_EQ(CheckEntryOn(v, GetParam().entry.data(), GetParam().skipChainTest), GetParam().flags)
        << GetParam().what;
}

// Bytes 22 and 24 hold the little-endian write time and date. The entry is taken by value, so the
// caller's copy stays as it was.
Entry WithDateTime(Entry e, uint16_t date, uint16_t time) {
    WriteLe16(e.data() + 24, date);
    WriteLe16(e.data() + 22, time);
    return e;
}

// The cases sit on both sides of each limit: start 1000 passes and 1001 fails, size 4096000 passes
// and 4096001 fails. In "flags add up", 0x51A1 is month 13 of 2020 and 0xFFFF is hour 31. The same
// live entry on free cluster 5 appears twice, to show that a skipChainTest of 1 drops the chain
// flag.
INSTANTIATE_TEST_SUITE_P(
    Entries, CheckEntryTest,
    testing::Values(
        EntryCase{"plausible deleted file", DeletedFile(5, 100), 0, 0},
        EntryCase{"deleted file with data but no cluster", DeletedFile(0, 100), 0,
                  ENTRY_BAD_CLUSTER},
        EntryCase{"deleted empty file", DeletedFile(0, 0), 0, 0},
        EntryCase{"start cluster 1 with data", DeletedFile(1, 100), 0, ENTRY_BAD_CLUSTER},
        EntryCase{"start cluster beyond the limit", DeletedFile(1001, 100), 0, ENTRY_BAD_CLUSTER},
        EntryCase{"start cluster at the limit", DeletedFile(1000, 100), 0, 0},
        EntryCase{"file larger than the volume", DeletedFile(5, 4096001), 0, ENTRY_BAD_SIZE},
        EntryCase{"file as large as the volume", DeletedFile(5, 4096000), 0, 0},
        EntryCase{"deleted directory with a size", MakeEntry("\xE5OCS       ", 0x10, 5, 1024), 0,
                  ENTRY_BAD_SIZE},
        EntryCase{"volume label with a size", MakeEntry("LABEL      ", 0x08, 0, 1), 0,
                  ENTRY_BAD_SIZE},
        EntryCase{"flags add up",
                  WithDateTime(MakeEntry("\xE5OCS       ", 0x18, 5, 4), 0x51A1, 0xFFFF),
                  0, ENTRY_BAD_DATE + ENTRY_BAD_TIME + ENTRY_BAD_ATTRIBUTES + ENTRY_BAD_SIZE},
        EntryCase{"live file on a free start cluster", MakeEntry("LIVE    TXT", 0x20, 5, 100), 0,
                  ENTRY_BAD_CHAIN},
        EntryCase{"live file on its own chain", MakeEntry("LIVE    TXT", 0x20, 7, 100), 0, 0},
        EntryCase{"live file in a deleted directory", MakeEntry("LIVE    TXT", 0x20, 5, 100), 1, 0},
        EntryCase{"live empty file", MakeEntry("EMPTY   TXT", 0x20, 0, 0), 0, 0},
        EntryCase{"live subdirectory without a cluster", MakeEntry("SUB        ", 0x10, 0, 0), 0,
                  ENTRY_BAD_CHAIN},
        EntryCase{"live subdirectory on a cluster", MakeEntry("SUB        ", 0x10, 7, 0), 0, 0},
        EntryCase{"dot dot entry of a root child", MakeEntry("..         ", 0x10, 0, 0), 0, 0},
        EntryCase{"deleted subdirectory without a cluster", MakeEntry("\xE5UB        ", 0x10, 0, 0),
                  0, 0}));

TEST(CheckEntryTest, ChainTestsStopWhenTheFatCannotBeRead) {
    FakeVolume v;
    v.chainTestsDisabled = true;
    // This entry gives ENTRY_BAD_CHAIN in the table above; here the disabled chain tests must
    // suppress it.
    const Entry live = MakeEntry("LIVE    TXT", 0x20, 5, 100);
    EXPECT_EQ(CheckEntryOn(v, live.data(), 0), 0);
}

TEST(CheckEntryTest, SizeIsHeldAgainstTheWholeOfALargeVolume) {
    // 64 GiB: bytes per sector times sectors does not fit 32 bits.
    FakeVolume v;
    v.fat32 = true;
    v.totalSectors = 134217728;
    // 134217728 sectors at 64 per cluster are 2097152 clusters, plus 2 because numbering starts at
    // 2.
    v.clusterLimit = 2097154;
    v.sectorsPerCluster = 64;
    EXPECT_EQ(CheckEntryOn(v, DeletedFile(5, 4000000000u).data(), 0), 0);
    // The volume is 2^36 bytes, whose low 32 bits are all zero. A product cut to 32 bits would be
    // 0 and even this small file would look too large.
    EXPECT_EQ(CheckEntryOn(v, DeletedFile(5, 1000).data(), 0), 0);
}

// The high word is at byte 20 and the low word at byte 26. The FAT reader takes the low word
// alone; the FAT32 reader joins both and drops the top four bits, so 0xF001 contributes 0x0001.
TEST(EntryStartClusterTest, TwinsReadTheirOwnWords) {
    Entry e{};
    WriteLe16(e.data() + 20, 0xF001);
    WriteLe16(e.data() + 26, 0x0002);
    EXPECT_EQ(FatEntryStartCluster(e.data()), 0x0002u);
    EXPECT_EQ(Fat32EntryStartCluster(e.data()), 0x00010002u);
}

struct RatingCase {
    const char* what;
    bool fat32;
    uint32_t start;
    uint32_t size;
    // Clusters marked as taken before rating; the others read as free.
    std::vector<uint32_t> used;
    uint8_t rating;
};

void PrintTo(const RatingCase& c, std::ostream* os) {
    *os << c.what;
}

class RateRecoveryTest : public testing::TestWithParam<RatingCase> {};

// 4096-byte clusters; clusters 2 to 999.
TEST_P(RateRecoveryTest, Rates) {
    const RatingCase& c = GetParam();
    FakeVolume v;
    v.fat32 = c.fat32;
    for (uint32_t cluster : c.used) v.fat[cluster] = 0xFFFF;
    EXPECT_EQ(RateRecoveryOn(v, c.start, c.size), c.rating) << c.what;
}

// Sizes round up to whole clusters: 10000 bytes from cluster 10 need 10, 11 and 12, so taken
// neighbours 9 and 13 do no harm. An empty file rates RATING_EMPTY even on a taken cluster, but a
// start at the limit rates RATING_FAIR even when empty.
INSTANTIATE_TEST_SUITE_P(
    Ratings, RateRecoveryTest,
    testing::Values(
        RatingCase{"10000 bytes on three free clusters", false, 10, 10000, {9, 13}, RATING_GOOD},
        RatingCase{"10000 bytes, first cluster taken", false, 10, 10000, {10}, RATING_FAIR},
        RatingCase{"10000 bytes, third cluster taken", false, 10, 10000, {12}, RATING_FAIR},
        RatingCase{"exactly two clusters", false, 10, 8192, {12}, RATING_GOOD},
        RatingCase{"empty file", false, 10, 0, {10}, RATING_EMPTY},
        // Both kinds read up to the last valid cluster, 999, and not one past it.
        RatingCase{"FAT16: filling the last cluster", false, 998, 8192, {}, RATING_GOOD},
        RatingCase{"FAT16: ending inside the last cluster", false, 998, 8191, {}, RATING_GOOD},
        RatingCase{"FAT16: one byte past the last cluster", false, 998, 8193, {}, RATING_FAIR},
        RatingCase{"FAT16: starting on the last cluster", false, 999, 4096, {}, RATING_GOOD},
        RatingCase{"FAT16: empty file on the last cluster", false, 999, 0, {}, RATING_EMPTY},
        RatingCase{"FAT16: empty file past the last cluster", false, 1000, 0, {}, RATING_FAIR},
        RatingCase{"FAT32: filling the last cluster", true, 998, 8192, {}, RATING_GOOD},
        RatingCase{"FAT32: ending inside the last cluster", true, 998, 8191, {}, RATING_GOOD},
        RatingCase{"FAT32: one byte past the last cluster", true, 998, 8193, {}, RATING_FAIR},
        RatingCase{"FAT32: starting on the last cluster", true, 999, 4097, {}, RATING_FAIR},
        RatingCase{"start beyond the volume", false, 5000, 100, {}, RATING_FAIR},
        // Up to 64 clusters are checked one by one, longer files against the runs found free.
        RatingCase{"64 clusters, the last taken", false, 10, 64 * 4096, {73}, RATING_FAIR},
        RatingCase{"64 clusters, the one after taken", false, 10, 64 * 4096, {74}, RATING_GOOD},
        RatingCase{"65 clusters, the last taken", false, 10, 64 * 4096 + 1, {74}, RATING_FAIR},
        RatingCase{
            "65 clusters, the one after taken", false, 10, 64 * 4096 + 1, {75}, RATING_GOOD}));

// The cluster size comes out as 0 bytes, so no cluster count can be divided out of the file size,
// yet a rating must still come back.
TEST(RateRecoveryTest, ZeroClusterSizeRatesFair) {
    FakeVolume v;
    v.sectorsPerCluster = 0;
    EXPECT_EQ(RateRecoveryOn(v, 10, 100), RATING_FAIR);
}

TEST(RateRecoveryTest, TheBoundIsExactOnTheLargestVolumes) {
    // A whole cluster, and one byte more, on the last cluster of a 28-bit volume.
    FakeVolume v;
    v.fat32 = true;
    v.clusterLimit = 0x0FFFFFF0;
    v.bytesPerSector = 4096;
    v.sectorsPerCluster = 128;  // 512 KiB clusters
    // Cluster 0x0FFFFFEF is the last valid one. Its byte position is near 2^47, so a bound worked
    // out in 32 bits would go wrong here.
    const uint32_t start = v.clusterLimit - 1;
    EXPECT_EQ(RateRecoveryOn(v, start, 512 * 1024), RATING_GOOD);
    EXPECT_EQ(RateRecoveryOn(v, start, 512 * 1024 + 1), RATING_FAIR);
}

TEST(RateRecoveryTest, TheLargestFileIsRatedByWalkingItsClusters) {
    FakeVolume v;
    v.fat32 = true;
    v.clusterLimit = 9000000;
    v.sectorsPerCluster = 1;
    // Rounding this size up by adding 511 in 32 bits would wrap to 510 and give no clusters at
    // all. The true count is 8388608, from cluster 2 to 8388609, which is below the limit.
    EXPECT_EQ(RateRecoveryOn(v, 2, 0xFFFFFFFFu), RATING_GOOD);
    v.fat[2 + 8388607] = 7;  // the last of its 8388608 clusters
    EXPECT_EQ(RateRecoveryOn(v, 2, 0xFFFFFFFFu), RATING_FAIR);
}

// The members of both twins reach the shared checks with their own differences.
TEST(VolumeTwinsTest, FatVolumeUsesTheLowWordAndRatesUpToTheLastCluster) {
    FatVolume v(FatVolume::Unopened{}, 'C', nullptr);
    v.isFat16 = 1;
    v.bytesPerSector = 512;
    v.sectorsPerCluster = 8;
    v.totalSectors = 8000;
    v.clusterLimit = 1000;
    v.fatTable.assign(1000, 0);
    v.fatTableEntries = 1000;
    v.fatTable[7] = 0xFFFF;
    // Cluster 7 is in use, so the live file passes its chain test. Joined with the high word, the
    // start would be 65543, far beyond the limit of 1000.
    Entry live = MakeEntry("LIVE    TXT", 0x20, 0x10007, 100);  // high word ignored
    EXPECT_EQ(v.EntryStartCluster(live.data()), 7u);
    EXPECT_EQ(v.CheckEntry(live.data(), 0), 0);
    EXPECT_EQ(v.RateRecovery(998, 8192), RATING_GOOD);  // fills the last cluster
    EXPECT_EQ(v.RateRecovery(998, 8193), RATING_FAIR);
}

TEST(VolumeTwinsTest, Fat32VolumeJoinsTheHighWordAndRatesUpToTheLastCluster) {
    Fat32Volume v(Fat32Volume::Unopened{}, 'C', nullptr);
    v.bytesPerSector = 512;
    v.sectorsPerCluster = 8;
    v.totalSectors = 134217728;
    // Set above 0x10007 so that the joined start cluster is in range.
    v.clusterLimit = 0x20000;
    v.fatReadErrors = 3;  // reading given up: every cluster reads as free, no chain test
    Entry live = MakeEntry("LIVE    TXT", 0x20, 0x10007, 100);
    EXPECT_EQ(v.EntryStartCluster(live.data()), 0x10007u);
    EXPECT_EQ(v.CheckEntry(live.data(), 0), 0);
    EXPECT_EQ(v.RateRecovery(0x20000 - 2, 8192), RATING_GOOD);  // fills the last cluster
    // 8192 bytes need two clusters, and the second would be 0x20000, the limit itself.
    EXPECT_EQ(v.RateRecovery(0x20000 - 1, 8192), RATING_FAIR);
}

}  // namespace
