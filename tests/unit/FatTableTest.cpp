#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fat/FatVolume.h"
#include "fixtures/BoundDevice.h"
#include "fixtures/CaseName.h"
#include "fixtures/FatImageBuilder.h"
#include "volume/ClusterChain.h"
#include "volume/DiskLayout.h"
#include "volume/LittleEndian.h"

namespace {

// A volume with no disk behind it whose FAT is set up by hand.
struct TableVolume {
    TableVolume(bool fat12, uint32_t limit, std::vector<uint16_t> entries) {
        volume.isFat12 = fat12 ? 1 : 0;
        volume.isFat16 = fat12 ? 0 : 1;
        volume.endOfChain = fat12 ? 0x0FF8 : 0xFFF8;
        volume.clusterLimit = limit;
        volume.fatCount = 2;
        volume.fatTable = std::move(entries);
        volume.fatTableEntries = static_cast<uint32_t>(volume.fatTable.size());
    }
    FatVolume volume{FatVolume::Unopened{}, 'C', nullptr};
};

// FAT12 entries 0 and 1 of a floppy (media 0xF0), then clusters 2.. as given, padded with free
// entries up to `count`.
std::vector<uint16_t> Fat12Table(std::vector<uint16_t> clusters, size_t count = 10) {
    std::vector<uint16_t> table{0x0FF0, 0x0FFF};
    table.insert(table.end(), clusters.begin(), clusters.end());
    // The result has exactly `count` entries, reserved ones included, so the default of 10 leaves
    // room for clusters 2 to 9. Given more clusters than that, resize would cut the last ones off.
    table.resize(count, 0);
    return table;
}

std::vector<uint16_t> Unpack(const std::vector<uint8_t>& packed) {
    FatVolume volume(FatVolume::Unopened{}, 'A', nullptr);
    volume.fatBytes = static_cast<uint32_t>(packed.size());
    std::vector<uint16_t> entries;
    volume.UnpackFat12(packed.data(), entries);
    return entries;
}

TEST(Fat12Unpack, SplitsThreeBytesIntoTwelveBitEntries) {
    // The middle byte is shared: its low half tops the first entry and its high half is the bottom
    // of the second. For 03 40 00 that gives 0x003 and 0x004, and for 21 43 65 it gives 0x321 and
    // 0x654.
    EXPECT_EQ(Unpack({0xF0, 0xFF, 0xFF, 0x03, 0x40, 0x00}),
              (std::vector<uint16_t>{0x0FF0, 0x0FFF, 0x0003, 0x0004}));
    EXPECT_EQ(Unpack({0x21, 0x43, 0x65}), (std::vector<uint16_t>{0x0321, 0x0654}));
}

// The packed bytes are exactly fatBytes long, so a read past the last whole triple shows up
// under AddressSanitizer.
TEST(Fat12Unpack, UnpacksOnlyWholeTriples) {
    // The expected count is bytes / 3 * 2, so one or two leftover bytes yield nothing: 5 bytes
    // hold one triple and give 2 entries, 7 bytes hold two and give 4.
    const std::pair<size_t, size_t> bytesToEntries[] = {{0, 0}, {1, 0}, {2, 0}, {3, 2},
                                                        {4, 2}, {5, 2}, {6, 4}, {7, 4}};
    for (auto [bytes, entries] : bytesToEntries) {
        EXPECT_EQ(Unpack(std::vector<uint8_t>(bytes, 0xFF)).size(), entries) << bytes << " bytes";
    }
}

// A 12-bit link names no cluster beyond 0xFFF; however large the parameter block claims the FAT
// to be, the unpacked table stays bounded.
TEST(Fat12Unpack, StopsAtTheLargestTableALinkCanAddress) {
    // The input is 0x8001 triples, which would unpack to 0x10002 entries; the result stops at
    // 0x10000.
    EXPECT_EQ(Unpack(std::vector<uint8_t>(3 * 0x8000 + 3, 0)).size(), 0x10000u);
}

// One hand-made table and the chain length expected from `start`. The table may hold fewer entries
// than clusterLimit promises, and a length of 0 stands for a chain that is broken, looping or
// starts outside the volume.
struct ChainCase {
    const char* name;
    bool fat12;
    uint32_t clusterLimit;
    std::vector<uint16_t> table;
    uint32_t start;
    uint16_t length;
};

class FatChainLength : public testing::TestWithParam<ChainCase> {};

TEST_P(FatChainLength, CountsTheChain) {
    TableVolume t(GetParam().fat12, GetParam().clusterLimit, GetParam().table);
    EXPECT_EQ(t.volume.ChainLength(GetParam().start), GetParam().length);
}

// The 16-bit counterpart of Fat12Table: the first value given becomes the entry of cluster 2,
// behind the two reserved ones.
std::vector<uint16_t> Fat16Table(std::vector<uint16_t> clusters, size_t count = 10) {
    std::vector<uint16_t> table{0xFFF8, 0xFFFF};
    table.insert(table.end(), clusters.begin(), clusters.end());
    table.resize(count, 0);
    return table;
}

// Clusters 2 .. last linked in order, the last one ending the chain.
std::vector<uint16_t> Fat16Run(uint32_t last, uint16_t lastEntry) {
    std::vector<uint16_t> table{0xFFF8, 0xFFFF};
    // Each entry names the next cluster, so the table ends up with last + 1 entries. With last =
    // 4, entries 2 and 3 hold 3 and 4, and entry 4 holds lastEntry. Passing a cluster number as
    // lastEntry closes a loop.
    for (uint32_t c = 2; c < last; ++c) table.push_back(static_cast<uint16_t>(c + 1));
    table.push_back(lastEntry);
    return table;
}

// A start or link must be at least 2, below the limit and inside the loaded table, otherwise the
// whole length is 0 and not the part counted so far. LoopAfterATail runs 2, 3, 4, 5, 6, 7 and back
// to 4, so comparing with the start cluster alone would never detect it. EveryClusterOnce visits 2
// to 9, and its 8 clusters are the most a limit of 10 allows. LongestFat16Chain does the same for
// limit 0xFFF6, giving 0xFFF4, which still fits the 16-bit result.
INSTANTIATE_TEST_SUITE_P(
    Cases, FatChainLength,
    testing::Values(
        ChainCase{"Fat12EndMarkFF8", true, 10, Fat12Table({0x0FF8}), 2, 1},
        ChainCase{"Fat12EndMarkFFF", true, 10, Fat12Table({0x0FFF}), 2, 1},
        ChainCase{"ThreeClusters", true, 10, Fat12Table({3, 4, 0x0FFF}), 2, 3},
        ChainCase{"StartsInTheMiddle", true, 10, Fat12Table({3, 4, 0x0FFF}), 3, 2},
        // The cluster whose entry is free still counts.
        ChainCase{"EndsOnAFreeEntry", true, 10, Fat12Table({3, 0}), 2, 2},
        ChainCase{"FreeStart", true, 10, Fat12Table({0}), 2, 1},
        ChainCase{"LinkToTheLimit", true, 10, Fat12Table({3, 10}), 2, 0},
        ChainCase{"Fat12BadClusterMark", true, 10, Fat12Table({0x0FF7}), 2, 0},
        ChainCase{"LinkToClusterOne", true, 10, Fat12Table({1}), 2, 0},
        ChainCase{"StartAtTheLimit", true, 10, Fat12Table({}), 10, 0},
        ChainCase{"StartFarBeyond", true, 10, Fat12Table({}), 0xFFFFFFFF, 0},
        ChainCase{"SelfLoop", true, 10, Fat12Table({2}), 2, 0},
        ChainCase{"TwoClusterLoop", true, 10, Fat12Table({3, 2}), 2, 0},
        ChainCase{"LoopAfterATail", true, 10, Fat12Table({3, 4, 5, 6, 7, 4}), 2, 0},
        ChainCase{"EveryClusterOnce", true, 10, Fat12Table({3, 4, 5, 6, 7, 8, 9, 0x0FFF}), 2, 8},
        // The parameter block promises 10 clusters, the FAT holds entries for 6.
        ChainCase{"StartBeyondTheLoadedTable", true, 10, Fat12Table({}, 6), 7, 0},
        ChainCase{"LinkBeyondTheLoadedTable", true, 10, Fat12Table({7}, 6), 2, 0},
        ChainCase{"Fat16EndMarkFFF8", false, 10, Fat16Table({0xFFF8}), 2, 1},
        ChainCase{"Fat16EndMarkFFFF", false, 10, Fat16Table({3, 0xFFFF}), 2, 2},
        ChainCase{"Fat16BadClusterMark", false, 10, Fat16Table({0xFFF7}), 2, 0},
        // A FAT12 end mark is an ordinary (too large) link on FAT16.
        ChainCase{"Fat12EndMarkOnFat16", false, 10, Fat16Table({0x0FFF}), 2, 0},
        ChainCase{"LongestFat16Chain", false, 0xFFF6, Fat16Run(0xFFF5, 0xFFFF), 2, 0xFFF4},
        ChainCase{"LongFat16Loop", false, 0xFFF6, Fat16Run(0xFFF5, 3), 2, 0}),
    CaseName());

TEST(FatChainCount, FindsALoopWithinAFewTimesItsLength) {
    // 2 -> 3 -> ... -> 100 -> 50: a loop behind a tail, in a volume of a million clusters.
    uint32_t lookups = 0;
    // The links never reach the end mark or the cluster limit, so neither can stop the walk early.
    // Capturing the counter by reference keeps the total readable after the call.
    auto entryOf = [&lookups](uint32_t c) -> uint32_t {
        ++lookups;
        return c == 100 ? 50 : c + 1;
    };
    EXPECT_EQ(CountChainClusters(2, 1000000, 0x0FFFFFF8, entryOf), 0u);
    // The walk can meet 99 different clusters: 48 in the tail (2 to 49) and 51 in the loop (50 to
    // 100). Staying under 1000 lookups rules out a walk that notices the loop only after as many
    // steps as the volume has clusters.
    EXPECT_LT(lookups, 1000u);
}

TEST(FatEntryLookup, AnswersFromTheTable) {
    TableVolume t(true, 10, Fat12Table({3, 0x0FFF}, 6));
    EXPECT_EQ(t.volume.FatEntry(2), 3);
    EXPECT_EQ(t.volume.FatEntry(3), 0x0FFF);
    // Cluster 4 was not given a value; its 0 comes from the padding up to 6 entries.
    EXPECT_EQ(t.volume.FatEntry(4), 0);
}

TEST(FatEntryLookup, AnswersFreeBeyondTheLastCluster) {
    TableVolume t(true, 10, Fat12Table({}, 6));
    // Cluster 10 lies beyond both the limit and the 6 loaded entries, yet the answer is free and
    // not bad. The limit therefore has to be tested before the table size.
    EXPECT_EQ(t.volume.FatEntry(10), 0);
    EXPECT_EQ(t.volume.FatEntry(0xFFFFFFFF), 0);
}

// Clusters the parameter block promises but the loaded FAT does not hold: never read outside
// the table, never taken for free.
TEST(FatEntryLookup, AnswersBadForClustersTheTableDoesNotHold) {
    TableVolume fat12(true, 10, Fat12Table({}, 6));
    // Cluster 6 is the first one without a loaded entry and 9 the last below the limit, so both
    // edges of the gap are covered. The bad mark follows the FAT type, 0x0FF7 here and 0xFFF7 for
    // FAT16.
    EXPECT_EQ(fat12.volume.FatEntry(6), 0x0FF7);
    EXPECT_EQ(fat12.volume.FatEntry(9), 0x0FF7);
    TableVolume fat16(false, 10, Fat16Table({}, 6));
    EXPECT_EQ(fat16.volume.FatEntry(9), 0xFFF7);
}

TEST(FatEntryLookup, UnloadedTableReadsAsBad) {
    TableVolume t(false, 10, {});
    // With no entries at all, even cluster 2 reads as bad, and the two calls below must agree with
    // that: no chain to follow and no cluster to offer as free.
    EXPECT_EQ(t.volume.FatEntry(2), 0xFFF7);
    EXPECT_EQ(t.volume.ChainLength(2), 0);
    EXPECT_EQ(t.volume.IsFreeStart(2, 100), 0);
}

// A start cluster and file size as a directory entry would pair them; `expected` is 1 when the
// pair is plausible for a file whose clusters are free.
struct FreeStartCase {
    const char* name;
    uint32_t cluster;
    uint32_t size;
    int expected;
};

class FatFreeStart : public testing::TestWithParam<FreeStartCase> {};

// Cluster 5 is free, cluster 4 in use; the table holds 8 of the 10 promised entries.
TEST_P(FatFreeStart, TellsAConsistentStartCluster) {
    TableVolume t(true, 10, Fat12Table({0x0FFF, 0x0FFF, 0x0FFF, 0}, 8));
    EXPECT_EQ(t.volume.IsFreeStart(GetParam().cluster, GetParam().size), GetParam().expected);
}

// Cluster 0 goes only with size 0, and a real cluster only with a size above 0. AtTheLimit needs a
// range check of its own, because FatEntry answers free for cluster 10. Cluster 8 is below the
// limit but has no loaded entry, so it must not pass as free.
INSTANTIATE_TEST_SUITE_P(Cases, FatFreeStart,
                         testing::Values(FreeStartCase{"EmptyFileAtZero", 0, 0, 1},
                                         FreeStartCase{"FileAtZero", 0, 100, 0},
                                         FreeStartCase{"ClusterOne", 1, 100, 0},
                                         FreeStartCase{"ClusterOneEmpty", 1, 0, 0},
                                         FreeStartCase{"EmptyFileOnACluster", 5, 0, 0},
                                         FreeStartCase{"FreeCluster", 5, 100, 1},
                                         FreeStartCase{"UsedCluster", 4, 100, 0},
                                         FreeStartCase{"AtTheLimit", 10, 100, 0},
                                         FreeStartCase{"BeyondTheLoadedTable", 8, 100, 0},
                                         FreeStartCase{"FarBeyond", 0xFFFFFFFF, 100, 0}),
                         CaseName());

// `first` and `second` are the two decoded tables; an empty `second` stands for a copy that was
// not loaded.
struct CompareCase {
    const char* name;
    uint16_t fatCount;
    std::vector<uint16_t> first;
    std::vector<uint16_t> second;
    int differ;
};

class FatCopies : public testing::TestWithParam<CompareCase> {};

TEST_P(FatCopies, DifferOnlyInTheClusterEntries) {
    // A limit of 8 makes entries 2 to 7 the ones that count. The helper sets two copies, so the
    // case's own fatCount must replace that before the comparison runs.
    TableVolume t(false, 8, GetParam().first);
    t.volume.fatCount = GetParam().fatCount;
    t.volume.secondFatTable = GetParam().second;
    t.volume.CompareFatCopies();
    EXPECT_EQ(t.volume.fatCopiesDiffer, GetParam().differ);
}

// Nine entries for a limit of 8: entry 7 belongs to the last cluster, and entry 8 lies past it,
// where a difference must not matter.
const std::vector<uint16_t> kCopy{0xFFF8, 0xFFFF, 3, 0xFFFF, 0, 0, 7, 0xFFFF, 0x1234};

// A copy of kCopy with a single entry replaced. The index is not checked and must be below 9.
std::vector<uint16_t> Changed(size_t index, uint16_t value) {
    std::vector<uint16_t> copy = kCopy;
    copy[index] = value;
    return copy;
}

// A difference is reported only for exactly two copies, and only in entries that both tables hold.
// ShorterSecondCopy has the first five entries, all equal, so the missing entries 5 to 7 do not
// count as a difference.
INSTANTIATE_TEST_SUITE_P(
    Cases, FatCopies,
    testing::Values(CompareCase{"Identical", 2, kCopy, kCopy, 0},
                    CompareCase{"ClusterTwo", 2, kCopy, Changed(2, 0), 1},
                    CompareCase{"LastCluster", 2, kCopy, Changed(7, 0), 1},
                    // Entry 1 carries the drivers' dirty flags.
                    CompareCase{"ReservedEntries", 2, kCopy, Changed(1, 0x7FFF), 0},
                    CompareCase{"BeyondTheLastCluster", 2, kCopy, Changed(8, 0), 0},
                    CompareCase{"SecondNotLoaded", 2, kCopy, {}, 0},
                    CompareCase{"OneCopy", 1, kCopy, Changed(2, 0), 0},
                    CompareCase{"ThreeCopies", 3, kCopy, Changed(2, 0), 0},
                    CompareCase{"ShorterSecondCopy", 2, kCopy,
                                std::vector<uint16_t>(kCopy.begin(), kCopy.begin() + 5), 0}),
    CaseName());

TEST(FatCopies, ComparingAgainClearsAnEarlierDifference) {
    TableVolume t(false, 8, kCopy);
    t.volume.secondFatTable = Changed(3, 0);
    t.volume.CompareFatCopies();
    // The flag must be seen set first; otherwise the 0 expected below could simply be its starting
    // value.
    ASSERT_EQ(t.volume.fatCopiesDiffer, 1);
    t.volume.secondFatTable = kCopy;
    t.volume.CompareFatCopies();
    EXPECT_EQ(t.volume.fatCopiesDiffer, 0);
}

// A small volume on disk with a three-cluster file, read back through the sector service.
FatImageBuilder SmallVolume(FatType type, uint8_t fatCount = 2) {
    FatImageOptions options;
    options.fatType = type;
    options.totalSectors = 2000;
    options.sectorsPerCluster = 1;
    options.fatCount = fatCount;
    FatImageBuilder builder(options);
    // With one sector per cluster, 3 * 512 bytes fill exactly three clusters, the chain length the
    // tests below expect.
    builder.AddFile("/THREE.BIN", PatternBytes(3 * 512));
    return builder;
}

// Parses the image's boot sector and loads its FAT through a device bound to drive C:.
struct LoadedVolume {
    explicit LoadedVolume(const std::vector<uint8_t>& image) : bound(image, 'C') {
        volume = std::make_unique<FatVolume>(FatVolume::Unopened{}, bound.letter, &bound.device);
        parsed = volume->ParseBootSector(image.data());
        if (parsed == 0) loaded = volume->LoadFats();
    }
    BoundDevice bound;
    std::unique_ptr<FatVolume> volume;
    int parsed = -1;
    int loaded = -1;
};

// The image cut off after `sectors` sectors: reads beyond fail.
std::vector<uint8_t> CutAfter(const FatImageBuilder& builder, uint32_t sectors) {
    const auto& image = builder.Image();
    return std::vector<uint8_t>(image.begin(), image.begin() + builder.SectorOffset(sectors));
}

struct LoadCase {
    const char* name;
    FatType type;
};

class LoadFats : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadFats, DecodesBothCopies) {
    FatImageBuilder builder = SmallVolume(GetParam().type);
    LoadedVolume t(builder.Image());
    ASSERT_EQ(t.parsed, 0);
    EXPECT_EQ(t.loaded, 0);
    const FatVolume& v = *t.volume;
    // FAT12 decodes whole triples only, so the division comes first: 512 bytes would give 170 * 2
    // = 340 entries, with two bytes unused. FAT16 would give 256.
    const uint32_t expectedEntries =
        GetParam().type == FatType::Fat12 ? v.fatBytes / 3 * 2 : v.fatBytes / 2;
    EXPECT_EQ(v.fatTableEntries, expectedEntries);
    EXPECT_EQ(v.fatTable.size(), expectedEntries);
    EXPECT_EQ(v.secondFatTable, v.fatTable);
    EXPECT_EQ(v.fatCopiesDiffer, 0);
    const uint32_t start = builder.StartCluster("/THREE.BIN");
    EXPECT_EQ(v.ChainLength(start), 3);
    // Starts at 0 so that the reserved entries are compared with the builder's as well.
    for (uint32_t c = 0; c < v.clusterLimit; ++c) {
        ASSERT_EQ(v.FatEntry(c), builder.FatEntry(c)) << "cluster " << c;
    }
}

TEST_P(LoadFats, NoticesCopiesThatDiffer) {
    FatImageBuilder builder = SmallVolume(GetParam().type);
    // The last argument picks the second copy, leaving the first untouched. The value fits in 12
    // bits, so the same edit works for both FAT types.
    builder.SetFatEntry(100, 0x123, 1);
    LoadedVolume t(builder.Image());
    EXPECT_EQ(t.loaded, 0);
    EXPECT_EQ(t.volume->fatCopiesDiffer, 1);
    EXPECT_EQ(t.volume->FatEntry(100), 0);  // the first copy is the one consulted
}

// The image ends right after the first copy: a second read would fail.
TEST_P(LoadFats, ReadsNoSecondCopyOfAOneCopyVolume) {
    FatImageBuilder builder = SmallVolume(GetParam().type, 1);
    const FatGeometry& g = builder.Geometry();
    // The first copy starts right after the reserved sectors. Had the volume tried to read a
    // second one, loading would have returned 2.
    LoadedVolume t(CutAfter(builder, g.reservedSectors + g.sectorsPerFat));
    ASSERT_EQ(t.parsed, 0);
    EXPECT_EQ(t.loaded, 0);
    EXPECT_TRUE(t.volume->secondFatTable.empty());
    EXPECT_EQ(t.volume->fatCopiesDiffer, 0);
    EXPECT_EQ(t.volume->ChainLength(builder.StartCluster("/THREE.BIN")), 3);
}

// A volume whose second copy is unreadable still opens, so its first copy must be usable.
TEST_P(LoadFats, KeepsTheFirstCopyWhenTheSecondIsUnreadable) {
    FatImageBuilder builder = SmallVolume(GetParam().type);
    const FatGeometry& g = builder.Geometry();
    // One sector of the second copy survives, so the read fails partway. Nothing of that partial
    // copy may be kept or compared.
    LoadedVolume t(CutAfter(builder, g.reservedSectors + g.sectorsPerFat + 1));
    ASSERT_EQ(t.parsed, 0);
    EXPECT_EQ(t.loaded, 2);
    EXPECT_GT(t.volume->fatTableEntries, 0u);
    EXPECT_TRUE(t.volume->secondFatTable.empty());
    EXPECT_EQ(t.volume->fatCopiesDiffer, 0);
    EXPECT_EQ(t.volume->ChainLength(builder.StartCluster("/THREE.BIN")), 3);
}

TEST_P(LoadFats, FailsWhenTheFirstCopyIsUnreadable) {
    FatImageBuilder builder = SmallVolume(GetParam().type);
    const FatGeometry& g = builder.Geometry();
    // Leaves a single sector of the first copy. A partly read table must not be used, so the entry
    // count stays 0 and the lookups below behave as on an unloaded table.
    LoadedVolume t(CutAfter(builder, g.reservedSectors + 1));
    ASSERT_EQ(t.parsed, 0);
    EXPECT_EQ(t.loaded, 1);
    EXPECT_EQ(t.volume->fatTableEntries, 0u);
    EXPECT_EQ(t.volume->IsFreeStart(100, 10), 0);
    EXPECT_EQ(t.volume->ChainLength(2), 0);
}

// A 16-bit link names no cluster beyond 0xFFFF: a FAT claimed larger than that is read whole,
// but only the entries a link can reach are decoded.
TEST(LoadFats, DecodesNoMoreEntriesThanALinkCanAddress) {
    FatImageBuilder builder = SmallVolume(FatType::Fat16);
    // Patches the claimed size in the image itself, before it is parsed. Two copies of 300 sectors
    // still fit into the 2000-sector volume, so both reads succeed and only the decoding is
    // limited, to 65536 entries.
    WriteLe16(builder.Image().data() + BPB_SECTORS_PER_FAT_16, 300);  // 76800 entries
    LoadedVolume t(builder.Image());
    ASSERT_EQ(t.parsed, 0);
    EXPECT_EQ(t.loaded, 0);
    EXPECT_EQ(t.volume->firstFatCopy.size(), 300u * 512u);
    EXPECT_EQ(t.volume->fatTableEntries, 0x10000u);
    EXPECT_EQ(t.volume->secondFatTable.size(), 0x10000u);
}

INSTANTIATE_TEST_SUITE_P(Types, LoadFats,
                         testing::Values(LoadCase{"Fat12", FatType::Fat12},
                                         LoadCase{"Fat16", FatType::Fat16}),
                         CaseName());

}  // namespace
