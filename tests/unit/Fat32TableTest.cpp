/*
 * Checks how FAT32 entries are looked up and what chain lengths and start clusters are derived
 * from them, on small images built in memory. A test sets FAT words with the builder or straight
 * in the image, and may cut the image short so that a read past the end fails. Fat32OnDisk then
 * parses the boot sector, and each test asserts that this succeeded before it asks for an entry.
 * The error counter shows whether an answer came from a range check or from a failed read.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fat/Fat32Volume.h"
#include "fixtures/BoundDevice.h"
#include "fixtures/CaseName.h"
#include "fixtures/FatImageBuilder.h"
#include "volume/DiskLayout.h"
#include "volume/LittleEndian.h"

namespace {

// A small FAT32 volume: 512-byte sectors, one sector per cluster, 32 reserved sectors.
FatImageBuilder SmallFat32(uint8_t fatCount = 2, uint16_t extendedFlags = 0) {
    // With one sector per cluster, 2000 sectors give fewer than 2000 clusters. That is why the
    // cases below can use cluster 5000 as one beyond the end.
    FatImageOptions options;
    options.fatType = FatType::Fat32;
    options.totalSectors = 2000;
    options.sectorsPerCluster = 1;
    options.fatCount = fatCount;
    options.extendedFlags = extendedFlags;
    return FatImageBuilder(options);
}

// Parses the image's boot sector through a device bound to drive E:; no FAT is read yet.
struct Fat32OnDisk {
    // The volume gets the device's letter and address, so `bound` has to exist first. A test must
    // find `parsed` equal to 0 before it uses the volume.
    explicit Fat32OnDisk(const std::vector<uint8_t>& image) : bound(image, 'E') {
        volume =
            std::make_unique<Fat32Volume>(Fat32Volume::Unopened{}, bound.letter, &bound.device);
        parsed = volume->ParseBootSector(image.data());
    }
    // Declared before `volume`, so it is built first and destroyed last, and the volume's device
    // pointer stays valid for as long as the volume lives.
    BoundDevice bound;
    std::unique_ptr<Fat32Volume> volume;
    int parsed = -1;
};

// Writes a raw 32-bit FAT word into every copy, top bits and all.
void WriteRawEntry(FatImageBuilder& builder, uint32_t cluster, uint32_t word) {
    // All copies get the same word, so the result does not depend on which one is read. The
    // cluster is not checked against the size of the FAT: a number too large would write into
    // whatever follows.
    const FatGeometry& g = builder.Geometry();
    for (uint32_t copy = 0; copy < g.fatCount; ++copy) {
        // Four bytes for each entry: cluster 10 lies at byte 40 of its copy.
        const size_t at =
            builder.SectorOffset(g.reservedSectors + copy * g.sectorsPerFat) + size_t{cluster} * 4;
        WriteLe32(builder.Image().data() + at, word);
    }
}

// Keeps the first `sectors` sectors, which must not be more than the image has. Reads behind them
// then fail as at the end of a disk.
std::vector<uint8_t> CutAfter(const FatImageBuilder& builder, uint32_t sectors) {
    const auto& image = builder.Image();
    return std::vector<uint8_t>(image.begin(), image.begin() + builder.SectorOffset(sectors));
}

TEST(Fat32Entries, CountOnlyTheLow28Bits) {
    FatImageBuilder builder = SmallFat32();
    // Masked with 0x0FFFFFFF this is 5, and the next word is 0, which makes cluster 11 free
    // although its raw word is not zero.
    WriteRawEntry(builder, 10, 0xF0000005);
    WriteRawEntry(builder, 11, 0x10000000);
    Fat32OnDisk t(builder.Image());
    ASSERT_EQ(t.parsed, 0);
    EXPECT_EQ(t.volume->FatEntry(10), 5u);
    EXPECT_EQ(t.volume->ReadFat32Entry(10), 5u);
    EXPECT_EQ(t.volume->FatEntry(11), 0u);
    EXPECT_EQ(t.volume->IsFreeStart(11, 100), 1);
}

// With 512-byte sectors entry 200 lies at byte 800 of the FAT: sector 1, byte 288.
TEST(Fat32Entries, LookUpTheSectorThatHoldsTheEntry) {
    FatImageBuilder builder = SmallFat32();
    const FatGeometry& g = builder.Geometry();
    // Only the first FAT copy is written. With mirroring on, that is the copy the lookups use.
    WriteLe32(builder.Image().data() + builder.SectorOffset(g.reservedSectors + 1) + 288,
              0x00ABCDEF);
    Fat32OnDisk t(builder.Image());
    ASSERT_EQ(t.parsed, 0);
    EXPECT_EQ(t.volume->ReadFat32Entry(200), 0x00ABCDEFu);
    EXPECT_EQ(t.volume->ReadFat32Entry(0xF00000C8), 0x00ABCDEFu);  // 200 with top bits set
}

struct CopyCase {
    const char* name;
    uint16_t extendedFlags;
    uint32_t expected;
};

class Fat32Copies : public testing::TestWithParam<CopyCase> {};

TEST_P(Fat32Copies, LookupsReadTheCopyInUse) {
    FatImageBuilder builder = SmallFat32(2, GetParam().extendedFlags);
    // The copies differ on purpose, so the value that comes back tells which one was read.
    builder.SetFatEntry(30, 0x111, 0);
    builder.SetFatEntry(30, 0x222, 1);
    Fat32OnDisk t(builder.Image());
    ASSERT_EQ(t.parsed, 0);
    EXPECT_EQ(t.volume->FatEntry(30), GetParam().expected);
    // Looking an entry up does not compare the copies, so the flag stays 0 even though they differ
    // here.
    EXPECT_EQ(t.volume->fatCopiesDiffer, 0);
}

// Bit 7 of the flags turns mirroring off, and the low bits then give the number of the copy in
// use: 0x0081 selects copy 1 and 0x0080 copy 0.
INSTANTIATE_TEST_SUITE_P(Cases, Fat32Copies,
                         testing::Values(CopyCase{"Mirrored", 0x0000, 0x111},
                                         CopyCase{"OnlyCopyOne", 0x0081, 0x222},
                                         CopyCase{"OnlyCopyZero", 0x0080, 0x111},
                                         // Mirrored: the active-copy bits are not used.
                                         CopyCase{"MirroredWithCopyOneNamed", 0x0001, 0x111}),
                         CaseName());

struct Fat32ChainCase {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> links;  // cluster, raw FAT word
    uint32_t start;
    uint16_t length;
};

class Fat32Chain : public testing::TestWithParam<Fat32ChainCase> {};

// A length of 0 means that the chain cannot be used, whatever the cause: a bad mark, a link out of
// range or a loop.
TEST_P(Fat32Chain, CountsTheChain) {
    FatImageBuilder builder = SmallFat32();
    for (auto [cluster, word] : GetParam().links) WriteRawEntry(builder, cluster, word);
    Fat32OnDisk t(builder.Image());
    ASSERT_EQ(t.parsed, 0);
    EXPECT_EQ(t.volume->ChainLength(GetParam().start), GetParam().length);
}

// In ThreeClusters the word 0x1000000C is masked to 12, so the chain is 10, 11, 12. A free entry
// ends a chain and its cluster still counts: 10 leads to 11, whose entry is 0, which gives 2. The
// last case returns to 11 and not to the start, so a test for the start cluster alone would miss
// the loop.
INSTANTIATE_TEST_SUITE_P(
    Cases, Fat32Chain,
    testing::Values(
        Fat32ChainCase{"EndMark0FFFFFFF", {{10, 0x0FFFFFFF}}, 10, 1},
        Fat32ChainCase{"EndMark0FFFFFF8", {{10, 0x0FFFFFF8}}, 10, 1},
        Fat32ChainCase{"EndMarkWithTopBits", {{10, 0xFFFFFFFF}}, 10, 1},
        Fat32ChainCase{"ThreeClusters", {{10, 11}, {11, 0x1000000C}, {12, 0x0FFFFFFF}}, 10, 3},
        Fat32ChainCase{"StartWithTopBits", {{10, 11}, {11, 0x0FFFFFFF}}, 0xF000000A, 2},
        Fat32ChainCase{"EndsOnAFreeEntry", {{10, 11}}, 10, 2},
        Fat32ChainCase{"BadClusterMark", {{10, 0x0FFFFFF7}}, 10, 0},
        Fat32ChainCase{"LinkBeyondTheLastCluster", {{10, 5000}}, 10, 0},
        Fat32ChainCase{"StartBeyondTheLastCluster", {}, 5000, 0},
        Fat32ChainCase{"SelfLoop", {{10, 10}}, 10, 0},
        Fat32ChainCase{"LoopAfterATail", {{10, 11}, {11, 12}, {12, 13}, {13, 11}}, 10, 0}),
    CaseName());

struct Fat32FreeCase {
    const char* name;
    uint32_t cluster;
    uint32_t size;
    int expected;
};

class Fat32FreeStart : public testing::TestWithParam<Fat32FreeCase> {};

// Cluster 5 is free and cluster 2, the root, is in use.
TEST_P(Fat32FreeStart, TellsAConsistentStartCluster) {
    Fat32OnDisk t(SmallFat32().Image());
    ASSERT_EQ(t.parsed, 0);
    EXPECT_EQ(t.volume->IsFreeStart(GetParam().cluster, GetParam().size), GetParam().expected);
}

// Start cluster and size have to agree: 0 goes only with an empty file, and an empty file may not
// name a cluster, even a free one.
INSTANTIATE_TEST_SUITE_P(
    Cases, Fat32FreeStart,
    testing::Values(Fat32FreeCase{"EmptyFileAtZero", 0, 0, 1},
                    Fat32FreeCase{"FileAtZero", 0, 100, 0}, Fat32FreeCase{"ClusterOne", 1, 100, 0},
                    Fat32FreeCase{"EmptyFileOnACluster", 5, 0, 0},
                    Fat32FreeCase{"FreeCluster", 5, 100, 1},
                    Fat32FreeCase{"UsedCluster", 2, 100, 0},
                    // The range test masks the top bits; the tests for 0 and 1 do not.
                    Fat32FreeCase{"FreeClusterWithTopBits", 0xF0000005, 100, 1},
                    Fat32FreeCase{"ZeroWithTopBits", 0x10000000, 0, 0},
                    Fat32FreeCase{"BeyondTheLastCluster", 5000, 100, 0}),
    CaseName());

// At the limit the answer is 0 without a read. A cluster below the limit that the FAT has no room
// for is answered differently, as the next test shows.
TEST(Fat32Entries, AnswerFreeBeyondTheLastCluster) {
    Fat32OnDisk t(SmallFat32().Image());
    ASSERT_EQ(t.parsed, 0);
    EXPECT_EQ(t.volume->FatEntry(t.volume->clusterLimit), 0u);
    EXPECT_EQ(t.volume->fatReadErrors, 0);
}

// A parameter block that promises more clusters than its FAT holds. The image ends with the
// only FAT copy, so any read past it would fail and be counted.
TEST(Fat32Entries, ClustersBeyondTheFatReadAsBadWithoutAnyRead) {
    FatImageBuilder builder = SmallFat32(1);
    const FatGeometry& g = builder.Geometry();
    // Only the sector total grows. The FAT keeps the size made for 2000 sectors, so most of the
    // promised clusters have no entry.
    WriteLe32(builder.Image().data() + BPB_TOTAL_SECTORS_32, 100000);
    Fat32OnDisk t(CutAfter(builder, g.reservedSectors + g.sectorsPerFat));
    ASSERT_EQ(t.parsed, 0);
    const uint32_t entriesInFat = g.fatBytes / 4;
    // Makes sure that the clusters asked for below lie under the limit. Above it the range check
    // would answer and the size of the FAT would not be tested.
    ASSERT_GT(t.volume->clusterLimit, entriesInFat + 10);
    EXPECT_EQ(t.volume->FatEntry(entriesInFat), 0x0FFFFFF7u);
    // The bad mark is not 0, so such a cluster is not taken for a free one.
    EXPECT_EQ(t.volume->IsFreeStart(entriesInFat + 5, 100), 0);
    EXPECT_EQ(t.volume->ChainLength(entriesInFat + 5), 0);
    EXPECT_EQ(t.volume->fatReadErrors, 0);
}

TEST(Fat32Entries, LinkBeyondTheFatEndsTheChain) {
    FatImageBuilder builder = SmallFat32(1);
    const FatGeometry& g = builder.Geometry();
    const uint32_t entriesInFat = g.fatBytes / 4;
    // The target is a valid cluster number by the enlarged total but has no entry in the FAT. It
    // reads as bad, and the whole chain then counts as 0, not as 1.
    WriteRawEntry(builder, 10, entriesInFat + 1);
    WriteLe32(builder.Image().data() + BPB_TOTAL_SECTORS_32, 100000);
    Fat32OnDisk t(CutAfter(builder, g.reservedSectors + g.sectorsPerFat));
    ASSERT_EQ(t.parsed, 0);
    EXPECT_EQ(t.volume->ChainLength(10), 0);
    EXPECT_EQ(t.volume->fatReadErrors, 0);
}

// The image ends after the first FAT sector: entry 200 (sector 1) cannot be read, entry 2
// (sector 0, the root's end mark) can.
TEST(Fat32Entries, GiveUpReadingAfterThreeFailures) {
    FatImageBuilder builder = SmallFat32(1);
    Fat32OnDisk t(CutAfter(builder, builder.Geometry().reservedSectors + 1));
    ASSERT_EQ(t.parsed, 0);
    Fat32Volume& v = *t.volume;
    // Shows that sector 0 can be read before the failures, so that the 0 for the same entry
    // further down is due to them.
    EXPECT_EQ(v.FatEntry(2), 0x0FFFFFFFu);
    // Each failed lookup answers 0 and is counted again, also for the same sector: a failure is
    // not remembered as an answer.
    for (int failure = 1; failure <= 3; ++failure) {
        EXPECT_EQ(v.FatEntry(200), 0u);
        EXPECT_EQ(v.fatReadErrors, failure);
    }
    EXPECT_TRUE(v.ChainTestsDisabled());
    // After the third failure even the readable entry gives 0, and the count stays at 3 because no
    // further read is tried. A 0 no longer means free at this point, which is what
    // ChainTestsDisabled tells a caller.
    EXPECT_EQ(v.FatEntry(2), 0u);
    EXPECT_EQ(v.FatEntry(200), 0u);
    EXPECT_EQ(v.fatReadErrors, 3);
}

}  // namespace
