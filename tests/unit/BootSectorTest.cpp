/*
 * Checks what FatVolume and Fat32Volume derive from a boot sector, and which parameter blocks they
 * refuse. Most tests fill a Bpb, turn it into a 512-byte sector, hand that to ParseBootSector and
 * compare the volume's public fields with numbers worked out by hand. CheckParameterBlock is also
 * called directly, to see which fault it names. The floppy tests at the end need a whole image
 * behind a device, because there the FAT's own entries can decide between FAT12 and FAT16.
 * Parameterized cases carry their input as a full Bpb or ParameterBlock made by a helper that
 * starts from valid defaults, so a case states just what it changes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fat/Fat32Volume.h"
#include "fat/FatVolume.h"
#include "fixtures/BoundDevice.h"
#include "fixtures/CaseName.h"
#include "fixtures/FatImageBuilder.h"
#include "volume/BootSectorCheck.h"
#include "volume/DiskLayout.h"
#include "volume/LittleEndian.h"

namespace {

// Parameter-block fields of a hand-made boot sector. The defaults are a plain FAT16 volume:
// 512-byte sectors, 4 sectors per cluster, 1 reserved sector, 2 FATs of 40 sectors, 512 root
// entries, 40000 sectors.
struct Bpb {
    uint16_t bytesPerSector = 512;
    uint8_t sectorsPerCluster = 4;
    uint16_t reservedSectors = 1;
    uint8_t fatCount = 2;
    uint16_t rootEntryCount = 512;
    // A nonzero value here wins over totalSectors32, so a case that wants the 32-bit total has to
    // zero this field as well.
    uint16_t totalSectors16 = 40000;
    uint16_t sectorsPerFat16 = 40;
    uint32_t totalSectors32 = 0;
    // This field and the next two belong to FAT32. They stay zero in the FAT12/16 cases, where the
    // standard layout uses the same bytes for other things.
    uint32_t sectorsPerFat32 = 0;
    uint16_t extendedFlags = 0;
    uint32_t rootCluster = 0;
    std::string typeString = "FAT16   ";

    // Exactly one 512-byte sector, so that a read past it shows up under AddressSanitizer.
    std::vector<uint8_t> Sector() const {
        std::vector<uint8_t> s(512, 0);
        WriteLe16(&s[BPB_BYTES_PER_SECTOR], bytesPerSector);
        s[BPB_SECTORS_PER_CLUSTER] = sectorsPerCluster;
        WriteLe16(&s[BPB_RESERVED_SECTORS], reservedSectors);
        s[BPB_FAT_COUNT] = fatCount;
        WriteLe16(&s[BPB_ROOT_ENTRY_COUNT], rootEntryCount);
        WriteLe16(&s[BPB_TOTAL_SECTORS_16], totalSectors16);
        // The media byte and the signature below are fixed, as no field varies them. A refused Bpb
        // is therefore refused for its parameter values.
        s[BPB_MEDIA] = 0xF8;
        WriteLe16(&s[BPB_SECTORS_PER_FAT_16], sectorsPerFat16);
        WriteLe32(&s[BPB_TOTAL_SECTORS_32], totalSectors32);
        WriteLe32(&s[BPB_SECTORS_PER_FAT_32], sectorsPerFat32);
        WriteLe16(&s[BPB_EXTENDED_FLAGS], extendedFlags);
        WriteLe32(&s[BPB_ROOT_CLUSTER], rootCluster);
        // The field is 8 bytes wide, so longer strings are cut; a shorter one leaves zero bytes
        // behind it, not spaces. That is why the type names in the cases are padded by hand.
        std::memcpy(&s[BPB_FILE_SYSTEM_TYPE], typeString.data(),
                    std::min<size_t>(typeString.size(), 8));
        s[BOOT_SIGNATURE] = 0x55;
        s[BOOT_SIGNATURE + 1] = 0xAA;
        return s;
    }
};

// A FAT32 volume: 8 sectors per cluster, 32 reserved sectors, 2 FATs of 1000 sectors,
// 600000 sectors, root cluster 2.
Bpb Fat32Bpb() {
    // Starts from the FAT16 defaults and keeps their 512-byte sectors and 2 FATs. The root entry
    // count, 16-bit total and 16-bit FAT size go to zero, as FAT32 has them, and the 32-bit fields
    // take over. The data area starts at 32 + 2 * 1000 = sector 2032.
    Bpb b;
    b.sectorsPerCluster = 8;
    b.reservedSectors = 32;
    b.rootEntryCount = 0;
    b.totalSectors16 = 0;
    b.sectorsPerFat16 = 0;
    b.totalSectors32 = 600000;
    b.sectorsPerFat32 = 1000;
    b.rootCluster = 2;
    b.typeString = "";
    return b;
}

// A volume that has parsed `bpb` and nothing else.
struct ParsedFat {
    // Members are initialized in the order they are declared, so volume must stay above result:
    // the parse runs on it while result is being set. The sector is a temporary that is gone once
    // the call has returned, so tests look at the derived fields and not at the sector.
    explicit ParsedFat(const Bpb& bpb) : result(volume.ParseBootSector(bpb.Sector().data())) {}
    FatVolume volume{FatVolume::Unopened{}, 'C', nullptr};
    int result;
};

// The FATs take 2 * 40 = 80 sectors after the 1 reserved one, so the root starts at 81 and the
// second FAT at 41. The root is 512 * 32 / 512 = 32 sectors, which puts the data area at 113.
// clusterLimit is one past the highest cluster number: 39887 / 4 = 9971 whole clusters plus the
// two reserved entries gives 9973.
TEST(FatBootSector, DerivesTheWholeGeometry) {
    FatVolume volume(FatVolume::Unopened{}, 'C', nullptr);
    ASSERT_EQ(volume.ParseBootSector(Bpb{}.Sector().data()), 0);
    EXPECT_EQ(volume.bootSectorInvalid, 0);
    EXPECT_EQ(volume.bytesPerSector, 512);
    EXPECT_EQ(volume.sectorsPerFat, 40);
    EXPECT_EQ(volume.sectorsPerCluster, 4);
    EXPECT_EQ(volume.rootDirSectors, 32);
    EXPECT_EQ(volume.fatCount, 2);
    EXPECT_EQ(volume.reservedSectors, 1u);
    EXPECT_EQ(volume.rootDirStart, 81u);
    EXPECT_EQ(volume.fatSectors, 80u);
    EXPECT_EQ(volume.firstDataSector, 113u);
    EXPECT_EQ(volume.rootDirSectorsFloor, 32u);
    EXPECT_EQ(volume.rootEntryCount, 512u);
    EXPECT_EQ(volume.bytesPerCluster, 2048u);
    EXPECT_EQ(volume.firstFatSector, 1u);
    EXPECT_EQ(volume.secondFatSector, 41u);
    EXPECT_EQ(volume.totalSectors, 40000u);
    EXPECT_EQ(volume.clusterLimit, (40000u - 113u) / 4u + 2u);
    EXPECT_EQ(volume.fatBytes, 20480u);
    EXPECT_EQ(volume.endOfChain, 0xFFF8);
    EXPECT_EQ(volume.isFat16, 1);
    EXPECT_EQ(volume.isFat12, 0);
    EXPECT_EQ(volume.isFat32, 0);
}

// Cluster numbers start at 2, so sector 113, the first of the data area, is in cluster 2. With 4
// sectors per cluster, 116 is the last sector of that cluster and 117 opens cluster 3.
TEST(FatBootSector, SectorToClusterCountsFromTheDataArea) {
    ParsedFat parsed(Bpb{});
    const FatVolume& volume = parsed.volume;
    const int result = parsed.result;
    ASSERT_EQ(result, 0);
    EXPECT_EQ(volume.SectorToCluster(113), 2u);
    EXPECT_EQ(volume.SectorToCluster(116), 2u);
    EXPECT_EQ(volume.SectorToCluster(117), 3u);
}

// Before a parse there is no cluster size to divide by. The answer is then 0, which cannot be
// mistaken for a data cluster because those start at 2.
TEST(FatBootSector, SectorToClusterOfAnUnparsedVolumeDoesNotDivideByZero) {
    FatVolume volume(FatVolume::Unopened{}, 'C', nullptr);
    Fat32Volume volume32(Fat32Volume::Unopened{}, 'C', nullptr);
    EXPECT_EQ(volume.SectorToCluster(100), 0u);
    EXPECT_EQ(volume32.SectorToCluster(100), 0u);
}

// Building a volume with the Unopened tag stores the drive letter and leaves opened false. The
// tests rely on this to get a volume without any disk behind it.
TEST(FatBootSector, NoScanVolumeKeepsOnlyItsIdentity) {
    FatVolume volume(FatVolume::Unopened{}, 'A', nullptr);
    EXPECT_EQ(volume.driveLetter, 'A');
    EXPECT_FALSE(volume.opened);
    Fat32Volume volume32(Fat32Volume::Unopened{}, 'D', nullptr);
    EXPECT_EQ(volume32.driveLetter, 'D');
}

struct TypeStringCase {
    const char* name;
    std::string typeString;
    // An int of 0 or 1, like the volume's flag, so that the test can expect 1 - isFat12 for
    // isFat16: exactly one of the two is set.
    int isFat12;
};

class FatTypeString : public testing::TestWithParam<TypeStringCase> {};

// Without a document no drive is a floppy, so whatever the type string does not name as FAT12
// is FAT16.
TEST_P(FatTypeString, DecidesTheFatVariant) {
    Bpb bpb;
    bpb.typeString = GetParam().typeString;
    ParsedFat parsed(bpb);
    const FatVolume& volume = parsed.volume;
    const int result = parsed.result;
    ASSERT_EQ(result, 0);
    EXPECT_EQ(volume.isFat12, GetParam().isFat12);
    EXPECT_EQ(volume.isFat16, 1 - GetParam().isFat12);
    // The end-of-chain mark has to follow the variant, since a 12-bit entry can never reach
    // 0xFFF8.
    EXPECT_EQ(volume.endOfChain, GetParam().isFat12 ? 0x0FF8 : 0xFFF8);
}

// The comparison is exact on the first five characters: FAT12XYZ counts as FAT12 and fat12 does
// not. A FatVolume given the name FAT32 still treats the volume as FAT16.
INSTANTIATE_TEST_SUITE_P(Cases, FatTypeString,
                         testing::Values(TypeStringCase{"Fat12Padded", "FAT12   ", 1},
                                         TypeStringCase{"Fat16Padded", "FAT16   ", 0},
                                         TypeStringCase{"OnlyFiveCharactersCount", "FAT12XYZ", 1},
                                         TypeStringCase{"LowerCaseIsNoName", "fat12   ", 0},
                                         TypeStringCase{"PlainFat", "FAT     ", 0},
                                         TypeStringCase{"Blank", "        ", 0},
                                         TypeStringCase{"Fat32Name", "FAT32   ", 0}),
                         CaseName());

// 100000 does not fit in 16 bits, so a volume of this size can state its total only in the 32-bit
// field. The data area stays at 113, and the limit becomes 99887 / 4 + 2 = 24973.
TEST(FatBootSector, TakesThe32BitTotalWhenThe16BitOneIsZero) {
    Bpb bpb;
    bpb.totalSectors16 = 0;
    bpb.totalSectors32 = 100000;
    ParsedFat parsed(bpb);
    const FatVolume& volume = parsed.volume;
    const int result = parsed.result;
    ASSERT_EQ(result, 0);
    EXPECT_EQ(volume.totalSectors, 100000u);
    EXPECT_EQ(volume.clusterLimit, (100000u - 113u) / 4u + 2u);
}

// Both totals are set and disagree, 40000 against 100000, which shows which one is taken.
TEST(FatBootSector, PrefersThe16BitTotalWhenItIsSet) {
    Bpb bpb;
    bpb.totalSectors32 = 100000;
    ParsedFat parsed(bpb);
    const FatVolume& volume = parsed.volume;
    const int result = parsed.result;
    ASSERT_EQ(result, 0);
    EXPECT_EQ(volume.totalSectors, 40000u);
}

struct RootRoundingCase {
    const char* name;
    uint16_t rootEntryCount;
    uint16_t rootDirSectors;  // what the walk reads
    uint32_t dataOffset;      // firstDataSector - rootDirStart
};

class FatRootRegion : public testing::TestWithParam<RootRoundingCase> {};

// The walk reads the root rounded up while the data area starts after it rounded down.
TEST_P(FatRootRegion, RoundsTheWalkUpAndTheDataAreaDown) {
    Bpb bpb;
    bpb.rootEntryCount = GetParam().rootEntryCount;
    ParsedFat parsed(bpb);
    const FatVolume& volume = parsed.volume;
    const int result = parsed.result;
    ASSERT_EQ(result, 0);
    EXPECT_EQ(volume.rootDirSectors, GetParam().rootDirSectors);
    EXPECT_EQ(volume.firstDataSector - volume.rootDirStart, GetParam().dataOffset);
    EXPECT_EQ(volume.rootDirSectorsFloor, GetParam().dataOffset);
}

// An entry is 32 bytes, so 24 entries fill 768 bytes, or one and a half sectors: the walk reads 2
// and the data area starts after 1. The second sector walked is then also the first data sector.
// 65535 entries fall one short of 4096 full sectors, hence 4096 and 4095. With 16 entries the
// region is exactly one sector and both roundings agree.
INSTANTIATE_TEST_SUITE_P(Cases, FatRootRegion,
                         testing::Values(RootRoundingCase{"SixteenEntries", 16, 1, 1},
                                         RootRoundingCase{"TwentyFourEntries", 24, 2, 1},
                                         RootRoundingCase{"NoRootRegion", 0, 0, 0},
                                         RootRoundingCase{"MaximumEntries", 65535, 4096, 4095}),
                         CaseName());

// Holds a name and an input but no verdict. The same type feeds the tests that expect a refusal
// and those that expect the block to be accepted, so the expected result is in the test body.
struct BadFatBpbCase {
    const char* name;
    Bpb bpb;
};

// Applies one change to a fresh set of FAT16 defaults, so cases cannot influence each other. The
// parameter is a plain function pointer: a lambda passed here must not capture anything.
Bpb With(void (*change)(Bpb&)) {
    Bpb b;
    change(b);
    return b;
}

class FatBootSectorGuard : public testing::TestWithParam<BadFatBpbCase> {};

// A refusal returns 1, sets bootSectorInvalid and leaves the derived fields at zero. With
// clusterLimit at 0 no cluster number is below the limit, and no FAT table has been allocated from
// a size that cannot be trusted.
TEST_P(FatBootSectorGuard, RefusesTheParameterBlockWithoutDerivingAnything) {
    ParsedFat parsed(GetParam().bpb);
    const FatVolume& volume = parsed.volume;
    const int result = parsed.result;
    EXPECT_EQ(result, 1);
    EXPECT_EQ(volume.bootSectorInvalid, 1);
    EXPECT_EQ(volume.clusterLimit, 0u);
    EXPECT_EQ(volume.firstDataSector, 0u);
    EXPECT_EQ(volume.fatBytes, 0u);
    EXPECT_TRUE(volume.fatTable.empty());
}

// The sector sizes miss the rule in different ways: 256 is too small, 513 is no power of two and
// 8192 is too large. A total of 112 is one sector short of the data area at 113. NoTotalAtAll
// zeroes the 16-bit total while the 32-bit one is zero by default.
INSTANTIATE_TEST_SUITE_P(
    Cases, FatBootSectorGuard,
    testing::Values(
        BadFatBpbCase{"ZeroBytesPerSector", With([](Bpb& b) { b.bytesPerSector = 0; })},
        BadFatBpbCase{"SectorOf256Bytes", With([](Bpb& b) { b.bytesPerSector = 256; })},
        BadFatBpbCase{"SectorOf513Bytes", With([](Bpb& b) { b.bytesPerSector = 513; })},
        BadFatBpbCase{"SectorOf8192Bytes", With([](Bpb& b) { b.bytesPerSector = 8192; })},
        BadFatBpbCase{"ZeroSectorsPerCluster", With([](Bpb& b) { b.sectorsPerCluster = 0; })},
        BadFatBpbCase{"NoFatCopies", With([](Bpb& b) { b.fatCount = 0; })},
        BadFatBpbCase{"NoFatSectors", With([](Bpb& b) { b.sectorsPerFat16 = 0; })},
        BadFatBpbCase{"EndsBeforeTheDataArea", With([](Bpb& b) { b.totalSectors16 = 112; })},
        BadFatBpbCase{"NoTotalAtAll", With([](Bpb& b) { b.totalSectors16 = 0; })},
        // 0xFFFFFFFF - 1 clusters of one sector and the two reserved entries: 2^32.
        BadFatBpbCase{"ClusterLimitWraps", With([](Bpb& b) {
                          b.sectorsPerCluster = 1;
                          b.reservedSectors = 0;
                          b.fatCount = 1;
                          b.sectorsPerFat16 = 1;
                          b.rootEntryCount = 0;
                          // Without this the default of 40000 would be taken as the total, and the
                          // limit would not wrap.
                          b.totalSectors16 = 0;
                          b.totalSectors32 = 0xFFFFFFFF;
                      })}),
    CaseName());

class FatBootSectorOddities : public testing::TestWithParam<BadFatBpbCase> {};

// Values that are unusual but do not break the arithmetic: real disks carry them.
TEST_P(FatBootSectorOddities, AreAccepted) {
    ParsedFat parsed(GetParam().bpb);
    const FatVolume& volume = parsed.volume;
    const int result = parsed.result;
    EXPECT_EQ(result, 0);
    EXPECT_EQ(volume.bootSectorInvalid, 0);
    // 2 is the smallest limit an accepted volume can have: the two reserved entries and no
    // cluster. NoDataClusters gives exactly that, its 113 sectors ending where the data area would
    // begin.
    EXPECT_GE(volume.clusterLimit, 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FatBootSectorOddities,
    testing::Values(
        BadFatBpbCase{"ThreeSectorsPerCluster", With([](Bpb& b) { b.sectorsPerCluster = 3; })},
        BadFatBpbCase{"ThreeFatCopies", With([](Bpb& b) { b.fatCount = 3; })},
        BadFatBpbCase{"SectorOf4096Bytes", With([](Bpb& b) { b.bytesPerSector = 4096; })},
        BadFatBpbCase{"NoDataClusters", With([](Bpb& b) { b.totalSectors16 = 113; })},
        BadFatBpbCase{"LargestParameterBlock", With([](Bpb& b) {
                          // Each field is at or near its maximum, yet the sums stay within 32
                          // bits. Reserved sectors and FATs take 256 * 65535 = 16776960 sectors,
                          // the root rounded down 511 more, so the data area starts at 16777471.
                          // One FAT is 65535 * 4096 = 268431360 bytes.
                          b.bytesPerSector = 4096;
                          b.sectorsPerCluster = 255;
                          b.reservedSectors = 0xFFFF;
                          b.fatCount = 255;
                          b.sectorsPerFat16 = 0xFFFF;
                          b.rootEntryCount = 0xFFFF;
                          b.totalSectors16 = 0;
                          b.totalSectors32 = 0xFFFFFFFF;
                      })}),
    CaseName());

// FAT32 has no fixed root region, so the data area follows the FATs directly at 32 + 2000 = 2032.
// The limit is 597968 / 8 + 2 = 74748. Flags of zero mean that the copies are mirrored, and root
// cluster 2 is the first data cluster, so the root starts where the data area does.
TEST(Fat32BootSector, DerivesTheWholeGeometry) {
    Fat32Volume volume(Fat32Volume::Unopened{}, 'E', nullptr);
    ASSERT_EQ(volume.ParseBootSector(Fat32Bpb().Sector().data()), 0);
    EXPECT_EQ(volume.bootSectorInvalid, 0);
    EXPECT_EQ(volume.fatMirroring, 1u);
    EXPECT_EQ(volume.bytesPerSector, 512u);
    EXPECT_EQ(volume.sectorsPerFat, 1000u);
    EXPECT_EQ(volume.sectorsPerCluster, 8u);
    EXPECT_EQ(volume.fatCount, 2u);
    EXPECT_EQ(volume.reservedSectors, 32u);
    EXPECT_EQ(volume.fatSectors, 2000u);
    EXPECT_EQ(volume.firstDataSector, 2032u);
    EXPECT_EQ(volume.bytesPerCluster, 4096u);
    EXPECT_EQ(volume.activeFatStart, 32u);
    EXPECT_EQ(volume.firstFatSector, 32u);
    EXPECT_EQ(volume.totalSectors, 600000u);
    EXPECT_EQ(volume.clusterLimit, (600000u - 2032u) / 8u + 2u);
    EXPECT_EQ(volume.fatBytes, 512000u);
    EXPECT_EQ(volume.activeFat, 0u);
    EXPECT_EQ(volume.rootCluster, 2u);
    EXPECT_EQ(volume.rootDirSector, volume.firstDataSector);
}

// Pairs an extended-flags value with what the parser should make of it. Bit 0x80 set means that a
// single copy is in use, so mirroring is its inverse, and the low bits number that copy from 0.
struct ExtendedFlagsCase {
    const char* name;
    uint16_t flags;
    uint32_t mirroring;
    uint32_t activeFat;
    uint32_t activeFatStart;
};

class Fat32ExtendedFlags : public testing::TestWithParam<ExtendedFlagsCase> {};

TEST_P(Fat32ExtendedFlags, ChooseTheCopyThatLookupsRead) {
    Bpb bpb = Fat32Bpb();
    bpb.extendedFlags = GetParam().flags;
    Fat32Volume volume(Fat32Volume::Unopened{}, 'E', nullptr);
    ASSERT_EQ(volume.ParseBootSector(bpb.Sector().data()), 0);
    EXPECT_EQ(volume.fatMirroring, GetParam().mirroring);
    EXPECT_EQ(volume.activeFat, GetParam().activeFat);
    EXPECT_EQ(volume.activeFatStart, GetParam().activeFatStart);
}

// Copy n starts at 32 + n * 1000, so copy 1 is at 1032. The stray-bits case derives 5032 from copy
// 5 although the volume has 2 FATs. It is accepted because the copies are mirrored, whereas
// 0x0082, with the single-copy bit set, is refused in the guard cases below.
INSTANTIATE_TEST_SUITE_P(
    Cases, Fat32ExtendedFlags,
    testing::Values(ExtendedFlagsCase{"Mirrored", 0x0000, 1, 0, 32},
                    ExtendedFlagsCase{"OnlyCopyOne", 0x0081, 0, 1, 1032},
                    ExtendedFlagsCase{"OnlyCopyZero", 0x0080, 0, 0, 32},
                    // Mirrored: the active-copy bits are not used, whatever they hold.
                    ExtendedFlagsCase{"MirroredWithStrayBits", 0x0005, 1, 5, 5032}),
    CaseName());

struct RootClusterCase {
    const char* name;
    uint32_t rootCluster;
    uint32_t rootDirSector;
};

class Fat32RootCluster : public testing::TestWithParam<RootClusterCase> {};

// A root cluster outside the volume is left for the walk to cope with, without a wrapped-around
// sector number that would point into the FAT.
TEST_P(Fat32RootCluster, GivesTheRootsFirstSector) {
    // The parse must still succeed for a bad root cluster: it shows up as NO_SECTOR in
    // rootDirSector and not as a refused boot sector.
    Bpb bpb = Fat32Bpb();
    bpb.rootCluster = GetParam().rootCluster;
    Fat32Volume volume(Fat32Volume::Unopened{}, 'E', nullptr);
    ASSERT_EQ(volume.ParseBootSector(bpb.Sector().data()), 0);
    EXPECT_EQ(volume.rootDirSector, GetParam().rootDirSector);
}

// Comes to 74748, one past the last cluster of the Fat32Bpb volume. It repeats that block's
// numbers, so a change to the total, the cluster size or the start of the data area there has to
// be made here too.
constexpr uint32_t kFat32ClusterLimit = (600000u - 2032u) / 8u + 2u;

// Valid root clusters run from 2 to 74747. The last one starts at sector 599992 and its 8 sectors
// end exactly at 600000; the limit itself would give sector 600000, just past the volume. For
// cluster 0, unsigned arithmetic would wrap (0 - 2) * 8 + 2032 round to 2016, a sector of the
// second FAT, and 0xFFFFFFFF would likewise land on 2008.
INSTANTIATE_TEST_SUITE_P(
    Cases, Fat32RootCluster,
    testing::Values(RootClusterCase{"Two", 2, 2032}, RootClusterCase{"Five", 5, 2032 + 24},
                    RootClusterCase{"Last", kFat32ClusterLimit - 1,
                                    (kFat32ClusterLimit - 3) * 8 + 2032},
                    RootClusterCase{"Zero", 0, NO_SECTOR}, RootClusterCase{"One", 1, NO_SECTOR},
                    RootClusterCase{"AtTheLimit", kFat32ClusterLimit, NO_SECTOR},
                    RootClusterCase{"Huge", 0xFFFFFFFF, NO_SECTOR}),
    CaseName());

// The counterpart of With for FAT32 cases. Changes have to go to the 32-bit fields, such as
// sectorsPerFat32 and totalSectors32.
Bpb Fat32With(void (*change)(Bpb&)) {
    Bpb b = Fat32Bpb();
    change(b);
    return b;
}

class Fat32BootSectorGuard : public testing::TestWithParam<BadFatBpbCase> {};

TEST_P(Fat32BootSectorGuard, RefusesTheParameterBlockWithoutDerivingAnything) {
    Fat32Volume volume(Fat32Volume::Unopened{}, 'E', nullptr);
    EXPECT_EQ(volume.ParseBootSector(GetParam().bpb.Sector().data()), 1);
    EXPECT_EQ(volume.bootSectorInvalid, 1);
    EXPECT_EQ(volume.clusterLimit, 0u);
    EXPECT_EQ(volume.fatBytes, 0u);
    EXPECT_EQ(volume.rootDirSector, 0u);
}

// ActiveCopyMissing asks for copy 2 alone, but two FATs are numbered 0 and 1. A total of 2031 is
// one sector short of the data area at 2032.
INSTANTIATE_TEST_SUITE_P(
    Cases, Fat32BootSectorGuard,
    testing::Values(
        BadFatBpbCase{"ZeroBytesPerSector", Fat32With([](Bpb& b) { b.bytesPerSector = 0; })},
        BadFatBpbCase{"SectorOf8192Bytes", Fat32With([](Bpb& b) { b.bytesPerSector = 8192; })},
        BadFatBpbCase{"ZeroSectorsPerCluster", Fat32With([](Bpb& b) { b.sectorsPerCluster = 0; })},
        BadFatBpbCase{"NoFatCopies", Fat32With([](Bpb& b) { b.fatCount = 0; })},
        BadFatBpbCase{"NoFatSectors", Fat32With([](Bpb& b) { b.sectorsPerFat32 = 0; })},
        BadFatBpbCase{"FatSectorsWrap", Fat32With([](Bpb& b) {
                          b.fatCount = 2;
                          // 2 * 0x80000000 is 2^32, which is 0 in 32 bits. The data area would
                          // then seem to start at sector 32 and fit easily into the total, so the
                          // product has to be tested before it is used.
                          b.sectorsPerFat32 = 0x80000000;
                          b.totalSectors32 = 0xFFFFFFFF;
                      })},
        BadFatBpbCase{"FatBytesWrap", Fat32With([](Bpb& b) {
                          b.bytesPerSector = 4096;
                          b.fatCount = 1;
                          // One FAT of 0x00200000 sectors still fits as a sector count, but at
                          // 4096 bytes each it is 2^33 bytes, more than a 32-bit size can hold.
                          b.sectorsPerFat32 = 0x00200000;
                          b.totalSectors32 = 0xFFFFFFFF;
                      })},
        BadFatBpbCase{"ActiveCopyMissing", Fat32With([](Bpb& b) { b.extendedFlags = 0x0082; })},
        BadFatBpbCase{"EndsBeforeTheDataArea", Fat32With([](Bpb& b) { b.totalSectors32 = 2031; })}),
    CaseName());

// Feeds CheckParameterBlock directly, without a volume or a sector, so that the kind of fault can
// be compared. ParseBootSector's result of 1 does not tell one fault from another.
struct FaultCase {
    const char* name;
    ParameterBlock block;
    ParameterBlockFault fault;
};

// Starts from the layout of a 1.44 MB floppy, which passes the check. Fields not set here, such as
// activeFat and activeFatOnly, keep the defaults of ParameterBlock.
ParameterBlock Block(void (*change)(ParameterBlock&)) {
    ParameterBlock b;
    b.bytesPerSector = 512;
    b.sectorsPerCluster = 1;
    b.reservedSectors = 1;
    b.fatCount = 2;
    b.sectorsPerFat = 9;
    b.rootEntryCount = 224;
    b.totalSectors = 2880;
    change(b);
    return b;
}

class ParameterBlockCheck : public testing::TestWithParam<FaultCase> {};

TEST_P(ParameterBlockCheck, NamesTheFirstFault) {
    EXPECT_EQ(CheckParameterBlock(GetParam().block), GetParam().fault);
}

using F = ParameterBlockFault;
// The totals of 32 and 33 lie on either side of the limit: a volume may end exactly where its data
// area starts, which leaves it without clusters but is no fault.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterBlockCheck,
    testing::Values(
        FaultCase{"Floppy", Block([](ParameterBlock&) {}), F::None},
        FaultCase{"Sector0", Block([](ParameterBlock& b) { b.bytesPerSector = 0; }),
                  F::BadSectorSize},
        FaultCase{"Sector256", Block([](ParameterBlock& b) { b.bytesPerSector = 256; }),
                  F::BadSectorSize},
        FaultCase{"Sector513", Block([](ParameterBlock& b) { b.bytesPerSector = 513; }),
                  F::BadSectorSize},
        FaultCase{"Sector8192", Block([](ParameterBlock& b) { b.bytesPerSector = 8192; }),
                  F::BadSectorSize},
        FaultCase{"Sector1024", Block([](ParameterBlock& b) { b.bytesPerSector = 1024; }), F::None},
        FaultCase{"Sector2048", Block([](ParameterBlock& b) { b.bytesPerSector = 2048; }), F::None},
        FaultCase{"NoSectorsPerCluster", Block([](ParameterBlock& b) { b.sectorsPerCluster = 0; }),
                  F::NoSectorsPerCluster},
        FaultCase{"NoFatCopies", Block([](ParameterBlock& b) { b.fatCount = 0; }), F::NoFatCopies},
        FaultCase{"NoFatSectors", Block([](ParameterBlock& b) { b.sectorsPerFat = 0; }),
                  F::NoFatSectors},
        // 1 + 18 FAT sectors + 14 root sectors: the data area starts at sector 33.
        FaultCase{"TotalBelowDataArea", Block([](ParameterBlock& b) { b.totalSectors = 32; }),
                  F::TooFewSectors},
        FaultCase{"TotalAtDataArea", Block([](ParameterBlock& b) { b.totalSectors = 33; }),
                  F::None},
        FaultCase{"FatSectorsWrap", Block([](ParameterBlock& b) {
                      // 8 * 0x40000000 is 2^33 FAT sectors. They would not fit into the 2880
                      // sectors of the block either, so the expected TooLarge also fixes the
                      // order: overflow is reported ahead of TooFewSectors.
                      b.fatCount = 8;
                      b.sectorsPerFat = 0x40000000;
                  }),
                  F::TooLarge},
        FaultCase{"FatBytesWrap", Block([](ParameterBlock& b) {
                      b.fatCount = 1;
                      b.bytesPerSector = 4096;
                      // 0x00100000 * 4096 is exactly 2^32, the first byte count that no longer
                      // fits in 32 bits.
                      b.sectorsPerFat = 0x00100000;
                  }),
                  F::TooLarge},
        FaultCase{"ActiveCopyBeyondTheLast", Block([](ParameterBlock& b) {
                      // Copies count from 0, so with fatCount 2 the number 2 is one past the last.
                      // The next case takes copy 1, which exists.
                      b.activeFat = 2;
                      b.activeFatOnly = true;
                  }),
                  F::NoActiveFat},
        FaultCase{"ActiveCopyIsTheLast", Block([](ParameterBlock& b) {
                      b.activeFat = 1;
                      b.activeFatOnly = true;
                  }),
                  F::None},
        FaultCase{"ClusterLimitWraps", Block([](ParameterBlock& b) {
                      // The data area starts at sector 1, leaving 0xFFFFFFFE clusters; with the
                      // two reserved entries the limit would be 2^32. One more reserved sector, as
                      // in the next case, brings it down to 0xFFFFFFFF, the largest that fits.
                      b.reservedSectors = 0;
                      b.fatCount = 1;
                      b.sectorsPerFat = 1;
                      b.rootEntryCount = 0;
                      b.totalSectors = 0xFFFFFFFF;
                  }),
                  F::TooLarge},
        FaultCase{"ClusterLimitJustFits", Block([](ParameterBlock& b) {
                      b.reservedSectors = 1;
                      b.fatCount = 1;
                      b.sectorsPerFat = 1;
                      b.rootEntryCount = 0;
                      b.totalSectors = 0xFFFFFFFF;
                  }),
                  F::None}),
    CaseName());

// A floppy whose boot sector names no FAT variant (blank type string), media 0xF0.
struct FloppyCase {
    const char* name;
    char letter;
    int isFat12;
    // Runs on the finished image, so it can overwrite anything the builder wrote. The default
    // leaves the image alone.
    void (*prepare)(FatImageBuilder&) = [](FatImageBuilder&) {};
    uint32_t totalSectors = 0;  // 0: a 1.44 MB floppy
    uint8_t sectorsPerCluster = 0;
    bool typeString = false;
    uint32_t keepSectors = 0;  // 0: the whole image; else cut after this many sectors
};

class FloppyTest : public testing::TestWithParam<FloppyCase> {};

// Builds a FAT12 image, lets the case alter it, and parses it with a device bound to the drive
// letter under test. Since the image is laid out as FAT12 in each case, an isFat12 of 0 means that
// the parser's evidence was not enough and it fell back to FAT16.
TEST_P(FloppyTest, TellsFat12FromTheFatItself) {
    const FloppyCase& c = GetParam();
    FatImageOptions options;
    options.fatType = FatType::Fat12;
    options.writeTypeString = c.typeString;
    options.totalSectors = c.totalSectors;
    options.sectorsPerCluster = c.sectorsPerCluster;
    FatImageBuilder builder(options);
    // Has to come before the image is copied below, or the changes would not reach the device.
    c.prepare(builder);
    std::vector<uint8_t> image = builder.Image();
    // Shortens the copy and not the builder's image. The boot sector survives the cut and parses
    // normally, but the FAT runs past the end of the device.
    if (c.keepSectors != 0) image.resize(builder.SectorOffset(c.keepSectors));
    BoundDevice bound(image, c.letter);
    // The letter takes part in the decision, so a disk bound under another one would test
    // something else.
    ASSERT_EQ(bound.letter, c.letter);
    // The volume holds a pointer to the device inside bound, so bound has to be declared first and
    // outlive it.
    FatVolume volume(FatVolume::Unopened{}, bound.letter, &bound.device);

    ASSERT_EQ(volume.ParseBootSector(image.data()), 0);
    EXPECT_EQ(volume.isFat12, c.isFat12);
    EXPECT_EQ(volume.isFat16, 1 - c.isFat12);
    EXPECT_EQ(volume.endOfChain, c.isFat12 ? 0x0FF8 : 0xFFF8);
    // A failed test leaves no FAT12 table behind for the FAT16 load that follows.
    if (!c.isFat12) {
        EXPECT_TRUE(volume.fatTable.empty());
        EXPECT_EQ(volume.fatTableEntries, 0u);
    }
}

// Changes copy 0 and leaves the second copy as built, so that the two FATs disagree.
void SetFirstCopyEntry(FatImageBuilder& b, uint32_t cluster, uint32_t value) {
    b.SetFatEntry(cluster, value, 0);
}

// The first three cases use the same disk: in A: or B: it is recognized as FAT12, while in D:,
// which is no floppy drive, the FAT is not consulted and FAT16 is assumed.
INSTANTIATE_TEST_SUITE_P(
    Cases, FloppyTest,
    testing::Values(FloppyCase{"FloppyInA", 'A', 1}, FloppyCase{"FloppyInB", 'B', 1},
                    FloppyCase{"SameDiskInD", 'D', 0},
                    FloppyCase{"MediaF8", 'A', 1,
                               [](FatImageBuilder& b) { b.SetFatEntry(0, 0x0FF8); }},
                    FloppyCase{"SecondEntryNotFFF", 'A', 0,
                               [](FatImageBuilder& b) {
                                   // This first entry is acceptable by itself, as MediaF8 shows,
                                   // so the refusal here comes from the second entry, which is one
                                   // bit pattern away from the expected range.
                                   b.SetFatEntry(0, 0x0FF8);
                                   b.SetFatEntry(1, 0x0FF7);
                               }},
                    FloppyCase{"FirstEntryBelowFF0", 'A', 0,
                               [](FatImageBuilder& b) { b.SetFatEntry(0, 0x0FE0); }},
                    // The first copy decides; the second is not looked at.
                    FloppyCase{"OnlyTheSecondCopyLooksRight", 'A', 0,
                               [](FatImageBuilder& b) { SetFirstCopyEntry(b, 1, 0x0F0F); }},
                    FloppyCase{"OnlyTheFirstCopyLooksRight", 'A', 1,
                               [](FatImageBuilder& b) { b.SetFatEntry(1, 0x0F0F, 1); }},
                    // The platform names no file system for a media byte below 0xF0.
                    FloppyCase{"BootMediaBelowF0", 'A', 0,
                               [](FatImageBuilder& b) { b.Image()[BPB_MEDIA] = 0xE0; }},
                    // 4085 clusters is FAT12, 4086 is not.
                    FloppyCase{"LargestFat12", 'A', 1, [](FatImageBuilder&) {}, 4124, 1},
                    FloppyCase{"OneClusterTooMany", 'A', 0, [](FatImageBuilder&) {}, 4125, 1},
                    // Larger than any floppy: a fixed drive, even in A:.
                    FloppyCase{"FixedDriveA", 'A', 0, [](FatImageBuilder&) {}, 6000, 2},
                    FloppyCase{"FatUnreadable", 'A', 0, [](FatImageBuilder&) {}, 0, 0, false, 2},
                    // A type string decides without looking at the FAT.
                    FloppyCase{"NamedFat12", 'D', 1,
                               [](FatImageBuilder& b) { b.SetFatEntry(1, 0x0F0F); }, 0, 0, true},
                    FloppyCase{"NamedFat16OnAFloppy", 'A', 0,
                               [](FatImageBuilder& b) {
                                   // Replaces the type string that the builder was told to write.
                                   // The FAT still looks like FAT12 and the drive is A:, so the
                                   // FAT16 result can come from the string alone.
                                   std::memcpy(b.Image().data() + BPB_FILE_SYSTEM_TYPE, "FAT16   ",
                                               8);
                               },
                               0, 0, true}),
    CaseName());

}  // namespace
