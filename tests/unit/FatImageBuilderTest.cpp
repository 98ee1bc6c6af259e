/*
 * Checks the image builder that other tests rely on, by reading its bytes back at their on-disk
 * offsets and comparing them with what the builder reports. Parameterised suites cover the
 * geometry and the short names, and single tests cover entries, chains, directories and deletion.
 * Expected cluster numbers and directory indexes follow from the order of calls: clusters are
 * taken lowest free first, and new entries go behind existing ones, so reordering the calls in a
 * test changes its numbers. After a deletion the builder still resolves the old path, which lets
 * tests inspect the marked entry.
 */
#include "fixtures/FatImageBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "fixtures/FatNames.h"
#include "volume/DiskLayout.h"
#include "volume/LittleEndian.h"

namespace {

// Takes an explicit length, so zero bytes and trailing blanks take part in the comparison.
std::string Field(const std::vector<uint8_t>& image, size_t offset, size_t length) {
    return std::string(reinterpret_cast<const char*>(&image[offset]), length);
}

// The offset is in bytes. A slot keeps its 13 UTF-16 units in three runs, at bytes 1, 14 and 28,
// so unit 1 is at 1 and unit 13 at 30.
uint16_t UnitAt(std::span<const uint8_t, 32> slot, size_t offset) {
    return ReadLe16(&slot[offset]);
}

// The index counts 32-byte positions, long-name slots included. The result is a view into the
// builder's image and not a copy, so later writes to that entry show through it.
std::span<const uint8_t, 32> EntryAt(const FatImageBuilder& b, const std::string& directory,
                                     size_t index) {
    return std::span<const uint8_t, 32>(&b.Image()[b.LocateIndex(directory, index).imageOffset],
                                        32);
}

// Copies straight on from the start of the cluster without following the FAT. A length over one
// cluster matches a file's data only where its clusters are adjacent.
std::vector<uint8_t> ClusterBytes(const FatImageBuilder& b, uint32_t cluster, size_t length) {
    const auto start = b.Image().begin() + static_cast<std::ptrdiff_t>(b.ClusterOffset(cluster));
    return std::vector<uint8_t>(start, start + static_cast<std::ptrdiff_t>(length));
}

// ---- Geometry --------------------------------------------------------------------------------

struct GeometryCase {
    // Also becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char* label;
    FatImageOptions options;
};

// GoogleTest finds this through the argument's namespace. Without it a failing case would be
// printed as raw bytes.
void PrintTo(const GeometryCase& c, std::ostream* os) {
    *os << c.label;
}

class BuilderGeometry : public ::testing::TestWithParam<GeometryCase> {};

// The boot sector says what the geometry says, and the FAT is the smallest that covers every
// cluster: what a reader derives from sector 0 is what the builder laid out.
TEST_P(BuilderGeometry, BootSectorAgreesWithLayout) {
    FatImageBuilder b(GetParam().options);
    const FatGeometry& g = b.Geometry();
    const std::vector<uint8_t>& bs = b.Image();
    const bool fat32 = g.fatType == FatType::Fat32;
    EXPECT_EQ(bs.size(), size_t{g.totalSectors} * g.bytesPerSector);
    EXPECT_EQ(ReadLe16(&bs[BPB_BYTES_PER_SECTOR]), g.bytesPerSector);
    EXPECT_EQ(bs[BPB_SECTORS_PER_CLUSTER], g.sectorsPerCluster);
    EXPECT_EQ(ReadLe16(&bs[BPB_RESERVED_SECTORS]), g.reservedSectors);
    EXPECT_EQ(bs[BPB_FAT_COUNT], g.fatCount);
    EXPECT_EQ(ReadLe16(&bs[BPB_ROOT_ENTRY_COUNT]), g.rootEntryCount);
    const uint32_t total16 = ReadLe16(&bs[BPB_TOTAL_SECTORS_16]);
    // A 16-bit total of 0 means that the count is in the 32-bit field.
    EXPECT_EQ(total16 ? total16 : ReadLe32(&bs[BPB_TOTAL_SECTORS_32]), g.totalSectors);
    EXPECT_EQ(fat32 ? ReadLe32(&bs[BPB_SECTORS_PER_FAT_32]) : ReadLe16(&bs[BPB_SECTORS_PER_FAT_16]),
              g.sectorsPerFat);
    EXPECT_EQ(bs[BOOT_SIGNATURE], 0x55);
    EXPECT_EQ(bs[BOOT_SIGNATURE + 1], 0xAA);

    // The enumerator's value is the width of a FAT entry in bits, which the capacity checks below
    // divide by.
    const uint32_t bits = static_cast<uint32_t>(g.fatType);
    // Rounds up to whole sectors: 224 entries take 7168 bytes, which is 14 sectors of 512. FAT32
    // has no fixed root region, so its entry count of 0 gives 0 sectors.
    const uint32_t rootSectors = (g.rootEntryCount * 32 + g.bytesPerSector - 1) / g.bytesPerSector;
    EXPECT_EQ(g.firstDataSector, g.reservedSectors + g.fatCount * g.sectorsPerFat + rootSectors);
    // Cluster numbers begin at 2, hence the addition. Sectors left over at the end that do not
    // fill a cluster are dropped by the division.
    EXPECT_EQ(g.clusterLimit, (g.totalSectors - g.firstDataSector) / g.sectorsPerCluster + 2);
    // The pair pins the FAT size from both sides. For the default floppy 9 sectors hold 9 * 512 *
    // 8 / 12 = 3072 entries, enough for a limit of 2849, while 8 sectors would hold 2730.
    EXPECT_GE(uint64_t{g.sectorsPerFat} * g.bytesPerSector * 8 / bits, g.clusterLimit);
    EXPECT_LT(uint64_t{g.sectorsPerFat - 1} * g.bytesPerSector * 8 / bits, g.clusterLimit);
}

// Entries 0 and 1 belong to no cluster. The low byte of the first repeats the media byte of the
// boot sector, and the second holds an end mark.
TEST_P(BuilderGeometry, ReservedFatEntriesCarryMediaAndEndMarkInEveryCopy) {
    FatImageBuilder b(GetParam().options);
    const uint8_t media = b.Image()[BPB_MEDIA];
    for (uint32_t copy = 0; copy < b.Geometry().fatCount; ++copy) {
        EXPECT_EQ(b.FatEntry(0, copy) & 0xFF, media);
        EXPECT_EQ(b.FatEntry(1, copy), b.EndOfChainMark());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, BuilderGeometry,
    ::testing::Values(
        GeometryCase{"Fat12Floppy", {.fatType = FatType::Fat12}},
        GeometryCase{"Fat12Sectors4096", {.fatType = FatType::Fat12, .bytesPerSector = 4096}},
        GeometryCase{"Fat16", {.fatType = FatType::Fat16}},
        GeometryCase{"Fat16Sectors4096", {.fatType = FatType::Fat16, .bytesPerSector = 4096}},
        GeometryCase{"Fat16OneFat", {.fatType = FatType::Fat16, .fatCount = 1}},
        GeometryCase{"Fat16Sectors1024Clusters8",
                     {.fatType = FatType::Fat16, .bytesPerSector = 1024, .sectorsPerCluster = 8}},
        GeometryCase{"Fat32", {.fatType = FatType::Fat32}},
        GeometryCase{"Fat32Sectors4096", {.fatType = FatType::Fat32, .bytesPerSector = 4096}},
        GeometryCase{"Fat32Sectors2048Clusters2",
                     {.fatType = FatType::Fat32, .bytesPerSector = 2048, .sectorsPerCluster = 2}}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

// The data area starts after 1 reserved sector, 18 FAT sectors and 14 root sectors, at sector 33,
// so the limit is 2880 - 33 + 2 = 2849.
TEST(FatImageBuilder, DefaultFat12IsAHighDensityFloppy) {
    FatImageBuilder b(FatType::Fat12);
    const FatGeometry& g = b.Geometry();
    EXPECT_EQ(g.totalSectors, 2880u);
    EXPECT_EQ(g.sectorsPerFat, 9u);
    EXPECT_EQ(g.rootEntryCount, 224u);
    EXPECT_EQ(g.clusterLimit, 2849u);
    EXPECT_EQ(b.Image()[BPB_MEDIA], 0xF0);
    EXPECT_EQ(Field(b.Image(), BPB_FILE_SYSTEM_TYPE, 8), "FAT12   ");
}

TEST(FatImageBuilder, DefaultFat32HasItsRootChainAndBackupBootSector) {
    FatImageBuilder b(FatType::Fat32);
    const FatGeometry& g = b.Geometry();
    EXPECT_EQ(g.reservedSectors, 32u);
    EXPECT_EQ(ReadLe32(&b.Image()[BPB_ROOT_CLUSTER]), 2u);
    EXPECT_EQ(b.FatEntry(2), 0x0FFFFFFFu);
    // The limit less 2 is the number of clusters, and 65525 is the smallest count at which a
    // volume is FAT32 by the standard rule.
    EXPECT_GE(g.clusterLimit - 2, 65525u);
    EXPECT_EQ(Field(b.Image(), BPB_FILE_SYSTEM_TYPE_32, 8), "FAT32   ");
    // The backup copy is in sector 6. The literal 512 holds for the default sector size.
    EXPECT_EQ(Field(b.Image(), 6 * 512, 512), Field(b.Image(), 0, 512));
}

TEST(FatImageBuilder, Fat32FreeCountFollowsAllocation) {
    FatImageBuilder b(FatType::Fat32);
    // Reads the free count in the information sector, sector 1, afresh at each call, so it follows
    // changes made to the image in between.
    const auto freeCount = [&b] { return ReadLe32(&b.Image()[512 + 0x1E8]); };
    const uint32_t atStart = freeCount();
    EXPECT_EQ(atStart, b.Geometry().clusterLimit - 3);  // all but the root's cluster
    b.AddFile("/A.BIN", PatternBytes(3 * b.ClusterSize()));
    EXPECT_EQ(freeCount(), atStart - 3);
    b.DeleteFile("/A.BIN");
    EXPECT_EQ(freeCount(), atStart);
}

TEST(FatImageBuilder, RootRegionOfPartialSectorEndsInTheNextSector) {
    // 24 entries are 768 bytes: the data area begins after the second root sector.
    FatImageBuilder b(FatImageOptions{.fatType = FatType::Fat12, .rootEntryCount = 24});
    EXPECT_EQ(b.Geometry().rootDirSectors, 2u);
    EXPECT_EQ(b.Geometry().firstDataSector, b.Geometry().rootDirStart + 2);
}

// Without the type string a reader has to tell the type from the cluster count, and with the
// 16-bit total at 0 it has to use the 32-bit one. Entry 0 keeps the media byte 0xF0 under set high
// bits, giving 0xFFF0.
TEST(FatImageBuilder, BootSectorVariantsForDetectionTests) {
    FatImageBuilder b(FatImageOptions{.fatType = FatType::Fat16,
                                      .media = 0xF0,
                                      .writeTypeString = false,
                                      .bootSignature = false,
                                      .totalIn32BitField = true});
    EXPECT_EQ(Field(b.Image(), BPB_FILE_SYSTEM_TYPE, 8), std::string(8, '\0'));
    EXPECT_EQ(b.Image()[BOOT_SIGNATURE], 0);
    EXPECT_EQ(ReadLe16(&b.Image()[BPB_TOTAL_SECTORS_16]), 0);
    EXPECT_EQ(ReadLe32(&b.Image()[BPB_TOTAL_SECTORS_32]), b.Geometry().totalSectors);
    EXPECT_EQ(b.FatEntry(0), 0xFFF0u);

    FatImageBuilder fat32(FatImageOptions{.fatType = FatType::Fat32, .extendedFlags = 0x0081});
    EXPECT_EQ(ReadLe16(&fat32.Image()[BPB_EXTENDED_FLAGS]), 0x0081);
}

// 768 is not a power of two, and 8192 is above the largest FAT sector size of 4096. The refusal
// comes from the constructor, so no builder with a broken layout is left behind.
TEST(FatImageBuilder, RefusesUnusableGeometry) {
    EXPECT_THROW(FatImageBuilder(FatImageOptions{.bytesPerSector = 768}), std::runtime_error);
    EXPECT_THROW(FatImageBuilder(FatImageOptions{.bytesPerSector = 8192}), std::runtime_error);
    EXPECT_THROW(FatImageBuilder(FatImageOptions{.fatCount = 0}), std::runtime_error);
    EXPECT_THROW(FatImageBuilder(FatImageOptions{.totalSectors = 20}), std::runtime_error);
}

// ---- Names -----------------------------------------------------------------------------------

struct NameCase {
    const char* longName;
    const char* shortName;  // the 11 bytes
    size_t slots;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.longName;
}

class BuilderShortNames : public ::testing::TestWithParam<NameCase> {};

// Compares both the name the builder reports and the 11 bytes in the image. Locating a path gives
// its short entry and not the first of its slots.
TEST_P(BuilderShortNames, ChoosesTheDriversShortNameAndSlots) {
    FatImageBuilder b(FatType::Fat16);
    const std::string path = std::string("/") + GetParam().longName;
    b.AddFile(path, "x");
    EXPECT_EQ(b.ShortName(path), GetParam().shortName);
    EXPECT_EQ(Field(b.Image(), b.Locate(path).imageOffset, 11), GetParam().shortName);
    EXPECT_EQ(b.SlotCount(path), GetParam().slots);
}

// A slot holds 13 units, so the 15 of "Report 2024.txt" need 2 and the 13 of "Café Noël.txt" fit
// in 1. With a numeric tail the base is cut to six characters. The last dot splits off the
// extension and earlier ones are dropped, so "a.b.c" becomes AB~1 with extension C.
INSTANTIATE_TEST_SUITE_P(
    Names, BuilderShortNames,
    ::testing::Values(NameCase{"README.TXT", "README  TXT", 0},  // plain 8.3: no slots
                      NameCase{"MAKEFILE", "MAKEFILE   ", 0}, NameCase{"A.C", "A       C  ", 0},
                      NameCase{"readme.txt", "README  TXT", 1},  // case only: no tail
                      NameCase{"Makefile", "MAKEFILE   ", 1},
                      NameCase{"Report 2024.txt", "REPORT~1TXT", 2},  // blank dropped
                      NameCase{"verylongname.text", "VERYLO~1TEX", 2},
                      NameCase{".bashrc", "BASHRC~1   ", 1}, NameCase{"a.b.c", "AB~1    C  ", 1},
                      NameCase{"A+B.TXT", "A_B~1   TXT", 1},
                      // É is 0x90 in CP437; Ë is not in CP437 and becomes '_'.
                      NameCase{"Café Noël.txt", "CAF\x90NO~1TXT", 1},
                      NameCase{"日本.txt", "__~1    TXT", 1}));

TEST(FatImageBuilder, NumericTailsCountUpOnCollision) {
    FatImageBuilder b(FatType::Fat16);
    b.AddFile("/Report 2024.txt", "a");
    b.AddFile("/Report 2025.txt", "b");
    EXPECT_EQ(b.ShortName("/Report 2024.txt"), "REPORT~1TXT");
    EXPECT_EQ(b.ShortName("/Report 2025.txt"), "REPORT~2TXT");
    // Long names are compared without regard to case, so this is a duplicate of the first file and
    // not a candidate for a third tail.
    EXPECT_THROW(b.AddFile("/report 2024.TXT", "d"), std::runtime_error);
}

TEST(FatImageBuilder, ExplicitShortNameIsWrittenAsGiven) {
    FatImageBuilder b(FatType::Fat16);
    // The byte 0xA5 has to reach the image unchanged, and the slot's checksum is taken over these
    // same 11 bytes. If the two disagreed, a reader would not join the long name to its entry.
    b.AddFile("/Nombre.txt", "x", EntryOptions{.shortName = "NOMBRE\xA5 TXT"});
    EXPECT_EQ(Field(b.Image(), b.Locate("/Nombre.txt").imageOffset, 11), "NOMBRE\xA5 TXT");
    EXPECT_EQ(b.SlotCount("/Nombre.txt"), 1u);
    const auto slot = EntryAt(b, "/", 0);
    EXPECT_EQ(slot[LFN_CHECKSUM], ShortNameChecksum("NOMBRE\xA5 TXT"));

    b.AddFile("/PLAIN.TXT", "y", EntryOptions{.longName = LongNameMode::Always});
    EXPECT_EQ(b.SlotCount("/PLAIN.TXT"), 1u);
    b.AddFile("/Long name.txt", "z", EntryOptions{.longName = LongNameMode::Never});
    EXPECT_EQ(b.SlotCount("/Long name.txt"), 0u);
    // A given short name must have exactly 11 bytes, blanks included. It is refused and not
    // padded.
    EXPECT_THROW(b.AddFile("/BAD.TXT", "w", EntryOptions{.shortName = "TOOSHORT"}),
                 std::runtime_error);
}

TEST(FatImageBuilder, SlotsHoldTheNameInSequenceWithChecksumAndPadding) {
    FatImageBuilder b(FatType::Fat16);
    b.AddFile("/fourteen chars", "x");  // 14 units: 13 in slot 1, 1 + 0x0000 + 0xFFFF in slot 2
    ASSERT_EQ(b.SlotCount("/fourteen chars"), 2u);
    // Slots are stored last part first, ahead of the short entry, so index 0 holds the end of the
    // name. Its sequence byte is 2 with the last-slot bit 0x40 added, which is 0x42.
    const auto last = EntryAt(b, "/", 0);
    const auto first = EntryAt(b, "/", 1);
    const uint8_t checksum = ShortNameChecksum(b.ShortName("/fourteen chars"));
    EXPECT_EQ(last[LFN_SEQUENCE], 0x42);
    EXPECT_EQ(first[LFN_SEQUENCE], 0x01);
    for (const auto& slot : {last, first}) {
        EXPECT_EQ(slot[DIR_ATTRIBUTES], ATTR_LONG_NAME);
        EXPECT_EQ(slot[LFN_CHECKSUM], checksum);
        // The cluster field of a long-name slot has to be 0.
        EXPECT_EQ(ReadLe16(&slot[26]), 0);
    }
    EXPECT_EQ(UnitAt(first, 1), u'f');
    EXPECT_EQ(UnitAt(first, 30), u'r');  // unit 13
    EXPECT_EQ(UnitAt(last, 1), u's');
    EXPECT_EQ(UnitAt(last, 3), 0x0000);
    EXPECT_EQ(UnitAt(last, 5), 0xFFFF);
    EXPECT_EQ(UnitAt(last, 30), 0xFFFF);
}

// The name is exactly 13 units long, so unit 13 is its last letter. A terminator would need a
// second slot and is left out.
TEST(FatImageBuilder, NameOfThirteenUnitsFillsOneSlotWithoutTerminator) {
    FatImageBuilder b(FatType::Fat16);
    b.AddFile("/thirteen.abcd", "x");
    ASSERT_EQ(b.SlotCount("/thirteen.abcd"), 1u);
    const auto slot = EntryAt(b, "/", 0);
    EXPECT_EQ(slot[LFN_SEQUENCE], 0x41);
    EXPECT_EQ(UnitAt(slot, 30), u'd');
}

TEST(FatImageBuilder, CharactersBeyondTheBasicPlaneTakeASurrogatePair) {
    // The four bytes encode U+1F600. Less 0x10000 that is 0xF600, whose upper ten bits 0x3D give
    // 0xD83D and lower ten bits 0x200 give 0xDE00.
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), (std::vector<uint16_t>{0xD83D, 0xDE00}));
    EXPECT_EQ(Utf8ToUtf16("Café"), (std::vector<uint16_t>{'C', 'a', 'f', 0xE9}));
    // A lead byte with nothing after it is an error and is not replaced by another character.
    EXPECT_THROW(Utf8ToUtf16("\xC3"), std::runtime_error);
}

// A long name may have 255 units at most, a path must start at the root, and a missing parent
// directory is not created on the way.
TEST(FatImageBuilder, RefusesNamesFatCannotHold) {
    FatImageBuilder b(FatType::Fat16);
    EXPECT_THROW(b.AddFile("/" + std::string(256, 'a'), "x"), std::runtime_error);
    EXPECT_THROW(b.AddFile("relative.txt", "x"), std::runtime_error);
    EXPECT_THROW(b.AddFile("/NOPARENT/A.TXT", "x"), std::runtime_error);
    EXPECT_THROW(b.AddDirectory("/.."), std::runtime_error);
}

// ---- Entries, clusters and chains ------------------------------------------------------------

TEST(FatImageBuilder, ShortEntryCarriesDateTimeSizeAndStart) {
    FatImageBuilder b(FatType::Fat16);
    const uint32_t start = b.AddFile("/A.TXT", "hello");
    const auto e = b.Entry("/A.TXT");
    EXPECT_EQ(e[DIR_ATTRIBUTES], 0x20);
    EXPECT_EQ(ReadLe16(&e[DIR_DATE]), (44 << 9) | (5 << 5) | 17);    // 2024-05-17
    // FAT counts seconds in steps of two, so 28 stands for 56. Years count from 1980, which makes
    // 2024 the 44 in the date above.
    EXPECT_EQ(ReadLe16(&e[DIR_TIME]), (12 << 11) | (34 << 5) | 28);  // 12:34:56
    EXPECT_EQ(ReadLe16(&e[DIR_CLUSTER_LOW]), start);
    EXPECT_EQ(ReadLe32(&e[DIR_SIZE]), 5u);
    EXPECT_EQ(ClusterBytes(b, start, 5), Bytes("hello"));

    // The size field is taken from the options although the file holds one byte, which lets a test
    // write an entry whose size and data disagree.
    b.AddFile(
        "/B.TXT", "x",
        EntryOptions{
            .attributes = 0x21,
            .modified =
                {.year = 1999, .month = 12, .day = 31, .hour = 23, .minute = 59, .second = 58},
            .sizeField = 123456});
    const auto f = b.Entry("/B.TXT");
    EXPECT_EQ(f[DIR_ATTRIBUTES], 0x21);
    EXPECT_EQ(ReadLe16(&f[DIR_DATE]), (19 << 9) | (12 << 5) | 31);
    EXPECT_EQ(ReadLe16(&f[DIR_TIME]), (23 << 11) | (59 << 5) | 29);
    EXPECT_EQ(ReadLe32(&f[DIR_SIZE]), 123456u);
}

TEST(FatImageBuilder, EmptyFileHasNoCluster) {
    FatImageBuilder b(FatType::Fat12);
    EXPECT_EQ(b.AddFile("/EMPTY", ""), 0u);
    EXPECT_EQ(ReadLe16(&b.Entry("/EMPTY")[DIR_CLUSTER_LOW]), 0);
    EXPECT_TRUE(b.Clusters("/EMPTY").empty());
}

TEST(FatImageBuilder, ClustersAreTakenFirstFreeAscendingAndChainedInEveryCopy) {
    FatImageBuilder b(FatType::Fat16);
    // One byte more than two clusters forces a third. The file takes 2, 3 and 4, the next file
    // starts at 5, and that single byte is the first of cluster 4.
    const std::vector<uint8_t> data = PatternBytes(2 * b.ClusterSize() + 1);
    EXPECT_EQ(b.AddFile("/A.BIN", data), 2u);
    EXPECT_EQ(b.AddFile("/B.BIN", "b"), 5u);
    EXPECT_EQ(b.Clusters("/A.BIN"), (std::vector<uint32_t>{2, 3, 4}));
    for (uint32_t copy = 0; copy < 2; ++copy) {
        EXPECT_EQ(b.FatEntry(2, copy), 3u);
        EXPECT_EQ(b.FatEntry(3, copy), 4u);
        EXPECT_EQ(b.FatEntry(4, copy), 0xFFFFu);
        EXPECT_EQ(b.FatEntry(5, copy), 0xFFFFu);
    }
    EXPECT_EQ(ClusterBytes(b, 4, 1), std::vector<uint8_t>(data.end() - 1, data.end()));
}

TEST(FatImageBuilder, FragmentedFileGoesWhereItIsPlaced) {
    FatImageBuilder b(FatType::Fat12);
    const std::vector<uint8_t> data = PatternBytes(3 * b.ClusterSize());
    // The list gives the order of the data and not just the clusters to use, so the second part of
    // the file goes to cluster 7, ahead of the first part on disk.
    b.AddFile("/FRAG.BIN", data, EntryOptions{.clusters = {10, 7, 12}});
    EXPECT_EQ(b.StartCluster("/FRAG.BIN"), 10u);
    EXPECT_EQ(b.FatEntry(10), 7u);
    EXPECT_EQ(b.FatEntry(7), 12u);
    EXPECT_EQ(b.FatEntry(12), 0xFFFu);
    EXPECT_EQ(
        ClusterBytes(b, 7, b.ClusterSize()),
        std::vector<uint8_t>(data.begin() + b.ClusterSize(), data.begin() + 2 * b.ClusterSize()));
    // The next file fills the holes first.
    EXPECT_EQ(b.AddFile("/NEXT.BIN", PatternBytes(2 * b.ClusterSize())), 2u);

    // Refused in turn are a cluster already in use, two clusters for data that needs one, and the
    // limit itself, which is one past the last cluster.
    EXPECT_THROW(b.AddFile("/TAKEN.BIN", "x", EntryOptions{.clusters = {10}}), std::runtime_error);
    EXPECT_THROW(b.AddFile("/COUNT.BIN", "x", EntryOptions{.clusters = {20, 21}}),
                 std::runtime_error);
    EXPECT_THROW(
        b.AddFile("/RANGE.BIN", "x", EntryOptions{.clusters = {b.Geometry().clusterLimit}}),
        std::runtime_error);
}

// Entry 100 takes byte 150 and the low half of byte 151, and entry 101 the high half of 151 and
// byte 152. With 0xABC and 0x123 the shared byte is 0x3A, so a write that replaced whole bytes
// would damage its neighbour.
TEST(FatImageBuilder, FatTwelveEntriesShareBytesWithoutClobbering) {
    FatImageBuilder b(FatType::Fat12);
    b.SetFatEntry(100, 0xABC);
    b.SetFatEntry(101, 0x123);
    b.SetFatEntry(102, 0xFF7);
    EXPECT_EQ(b.FatEntry(100), 0xABCu);
    EXPECT_EQ(b.FatEntry(101), 0x123u);
    EXPECT_EQ(b.FatEntry(102), 0xFF7u);
    b.SetFatEntry(101, 0x456, 1);
    EXPECT_EQ(b.FatEntry(101, 0), 0x123u);
    EXPECT_EQ(b.FatEntry(101, 1), 0x456u);
    EXPECT_THROW(b.SetFatEntry(5, 0, 2), std::runtime_error);
    // At 1.5 bytes per entry, an entry numbered as high as the FAT's byte count lies past its end.
    EXPECT_THROW(b.FatEntry(b.Geometry().fatBytes), std::runtime_error);
}

TEST(FatImageBuilder, Fat32EntryKeepsTheHighClusterWord) {
    FatImageBuilder b(FatType::Fat32);
    // 70000 is 1 * 65536 + 4464, so both halves of the start cluster are nonzero and a lost high
    // word would show.
    b.AddFile("/HIGH.BIN", "x", EntryOptions{.clusters = {70000}});
    const auto e = b.Entry("/HIGH.BIN");
    EXPECT_EQ(ReadLe16(&e[DIR_CLUSTER_HIGH]), 1);
    EXPECT_EQ(ReadLe16(&e[DIR_CLUSTER_LOW]), 70000 - 65536);
    EXPECT_EQ(b.FatEntry(70000), 0x0FFFFFFFu);
}

// ---- Directories -----------------------------------------------------------------------------

TEST(FatImageBuilder, SubdirectoryStartsWithDotEntries) {
    FatImageBuilder b(FatType::Fat32);
    const uint32_t docs = b.AddDirectory("/DOCS");
    const uint32_t old = b.AddDirectory("/DOCS/Old");
    const auto dot = EntryAt(b, "/DOCS/Old", 0);
    const auto dotdot = EntryAt(b, "/DOCS/Old", 1);
    EXPECT_EQ(Field(b.Image(), b.LocateIndex("/DOCS/Old", 0).imageOffset, 11), ".          ");
    EXPECT_EQ(Field(b.Image(), b.LocateIndex("/DOCS/Old", 1).imageOffset, 11), "..         ");
    EXPECT_EQ(dot[DIR_ATTRIBUTES], ATTR_DIRECTORY);
    EXPECT_EQ(ReadLe16(&dot[DIR_CLUSTER_LOW]), old);
    EXPECT_EQ(ReadLe16(&dotdot[DIR_CLUSTER_LOW]), docs);
    // ".." of a child of the root names cluster 0, also on FAT32.
    EXPECT_EQ(ReadLe16(&EntryAt(b, "/DOCS", 1)[DIR_CLUSTER_LOW]), 0);
    EXPECT_EQ(b.Entry("/DOCS")[DIR_ATTRIBUTES], ATTR_DIRECTORY);
    EXPECT_EQ(ReadLe32(&b.Entry("/DOCS")[DIR_SIZE]), 0u);
}

TEST(FatImageBuilder, FullSubdirectoryGrowsByAChainedCluster) {
    FatImageBuilder b(FatType::Fat16);
    b.AddDirectory("/D");
    const size_t perCluster = b.ClusterSize() / 32;
    // With "." and ".." these files fill the first cluster exactly. Names such as F0 are plain 8.3
    // and take one entry each, so a name that needed slots would overflow too early.
    for (size_t i = 0; i < perCluster - 2; ++i) b.AddFile("/D/F" + std::to_string(i), "");
    ASSERT_EQ(b.Clusters("/D").size(), 1u);
    b.AddFile("/D/Long name in the next cluster", "x");
    ASSERT_EQ(b.Clusters("/D").size(), 2u);
    EXPECT_EQ(b.FatEntry(b.Clusters("/D")[0]), b.Clusters("/D")[1]);
    EXPECT_EQ(b.FatEntry(b.Clusters("/D")[1]), 0xFFFFu);
    EXPECT_EQ(b.Locate("/D/Long name in the next cluster").cluster, b.Clusters("/D")[1]);
}

// The root region of FAT16 has a fixed size and cannot be extended by a chain, so the seventeenth
// entry is refused.
TEST(FatImageBuilder, FixedRootRegionRefusesTheEntryTooMany) {
    FatImageBuilder b(FatImageOptions{.fatType = FatType::Fat16, .rootEntryCount = 16});
    for (int i = 0; i < 16; ++i) b.AddFile("/F" + std::to_string(i), "");
    EXPECT_THROW(b.AddFile("/MORE", ""), std::runtime_error);
}

TEST(FatImageBuilder, Fat32RootGrowsByChain) {
    FatImageBuilder b(FatType::Fat32);
    // Sixteen entries of 32 bytes fill the root's one 512-byte cluster, and the next one makes the
    // chain grow.
    for (int i = 0; i < 16; ++i) b.AddFile("/F" + std::to_string(i), "");
    EXPECT_EQ(b.Clusters("/").size(), 1u);
    b.AddFile("/F16", "");
    ASSERT_EQ(b.Clusters("/").size(), 2u);
    EXPECT_EQ(b.FatEntry(2), b.Clusters("/")[1]);
}

TEST(FatImageBuilder, LocatesEntriesInTheRootRegionAndInClusters) {
    FatImageBuilder b(FatType::Fat16);
    b.AddVolumeLabel("MY DISK    ");
    b.AddDirectory("/DIR");
    b.AddFile("/DIR/A.TXT", "a");
    const EntryLocation root = b.Locate("/DIR");
    // Cluster 0 marks an entry in the fixed root region, which lies outside the numbered clusters.
    // The label takes index 0, so the directory is at index 1, byte 32.
    EXPECT_EQ(root.cluster, 0u);
    EXPECT_EQ(root.indexInDirectory, 1u);
    EXPECT_EQ(root.sector, b.Geometry().rootDirStart);
    EXPECT_EQ(root.offsetInSector, 32u);
    const EntryLocation inDir = b.Locate("/DIR/A.TXT");
    EXPECT_EQ(inDir.cluster, b.StartCluster("/DIR"));
    EXPECT_EQ(inDir.imageOffset, b.ClusterOffset(inDir.cluster) + 2 * 32);
    EXPECT_EQ(EntryAt(b, "/", 0)[DIR_ATTRIBUTES], ATTR_VOLUME_LABEL);
}

TEST(FatImageBuilder, RawEntriesAreWrittenInPlaceAndAdditionsGoBehindThem) {
    FatImageBuilder b(FatType::Fat16);
    b.AddDirectory("/D");
    const auto raw = b.MakeShortEntry("\xE5OST    TXT", 0x20, 40, 100);
    // Index 5 leaves a gap after the two dot entries. The next file goes to 6, behind the raw
    // entry, and does not fill the gap.
    b.WriteRawEntry("/D", 5, raw);
    EXPECT_EQ(Field(b.Image(), b.LocateIndex("/D", 5).imageOffset, 32),
              std::string(raw.begin(), raw.end()));
    b.AddFile("/D/NEXT.TXT", "n");
    EXPECT_EQ(b.Locate("/D/NEXT.TXT").indexInDirectory, 6u);
    // Beyond the current chain the directory grows to hold the raw entry.
    b.WriteRawEntry("/D", b.DirectoryCapacity("/D") + 1, raw);
    EXPECT_EQ(b.Clusters("/D").size(), 2u);
}

// ---- Deletion --------------------------------------------------------------------------------

TEST(FatImageBuilder, DeleteFileMarksEntryAndSlotsAndFreesChainInEveryCopy) {
    FatImageBuilder b(FatType::Fat16);
    const std::vector<uint8_t> data = PatternBytes(2 * b.ClusterSize());
    b.AddFile("/Report 2024.txt", data);
    const std::string before = Field(b.Image(), b.Locate("/Report 2024.txt").imageOffset, 32);
    b.DeleteFile("/Report 2024.txt");

    const std::string after = Field(b.Image(), b.Locate("/Report 2024.txt").imageOffset, 32);
    EXPECT_EQ(static_cast<uint8_t>(after[0]), DIR_ENTRY_DELETED);
    EXPECT_EQ(after.substr(1), before.substr(1));
    for (size_t i = 0; i < 2; ++i) {
        const auto slot = EntryAt(b, "/", i);
        EXPECT_EQ(slot[0], DIR_ENTRY_DELETED);
        EXPECT_EQ(slot[DIR_ATTRIBUTES], ATTR_LONG_NAME);
        EXPECT_EQ(slot[LFN_CHECKSUM], ShortNameChecksum("REPORT~1TXT"));
    }
    for (uint32_t copy = 0; copy < 2; ++copy) {
        EXPECT_EQ(b.FatEntry(2, copy), 0u);
        EXPECT_EQ(b.FatEntry(3, copy), 0u);
    }
    EXPECT_EQ(ClusterBytes(b, 2, data.size()), data);  // the data stays for recovery
    EXPECT_THROW(b.DeleteFile("/Report 2024.txt"), std::runtime_error);
}

TEST(FatImageBuilder, NewEntriesDoNotReuseDeletedOnes) {
    FatImageBuilder b(FatType::Fat12);
    b.AddFile("/OLD.TXT", "o");
    b.DeleteFile("/OLD.TXT");
    b.AddFile("/NEW.TXT", "n");
    // Directory positions and clusters differ here: the deleted entry keeps its place at index 0,
    // but its cluster is handed out again.
    EXPECT_EQ(b.Locate("/NEW.TXT").indexInDirectory, 1u);
    EXPECT_EQ(EntryAt(b, "/", 0)[0], DIR_ENTRY_DELETED);
    // The freed cluster is taken again, as a driver would.
    EXPECT_EQ(b.StartCluster("/NEW.TXT"), 2u);
    // The same name can be made again after deletion.
    b.AddFile("/OLD.TXT", "again");
    EXPECT_EQ(b.Locate("/OLD.TXT").indexInDirectory, 2u);
}

// The setup runs anew for each test, so no deletion carries over. "Projects", "plan.txt" and "Sub"
// are not all capitals and take one slot each, which puts plan.txt's slot at index 2 and its entry
// at 3.
class BuilderTreeDeletion : public ::testing::Test {
  protected:
    BuilderTreeDeletion() : b(FatType::Fat16) {
        b.AddDirectory("/Projects");
        b.AddFile("/Projects/plan.txt", PatternBytes(3000));
        b.AddDirectory("/Projects/Sub");
        b.AddFile("/Projects/Sub/DEEP.TXT", "deep");
    }

    bool LiveEntry(const std::string& path) { return b.Entry(path)[0] != DIR_ENTRY_DELETED; }
    // Looks at both FAT copies. A path without clusters counts as free, so the answer means
    // something only for files with data and for directories.
    bool ChainFree(const std::string& path) {
        for (uint32_t c : b.Clusters(path))
            for (uint32_t copy = 0; copy < 2; ++copy)
                if (b.FatEntry(c, copy) != 0) return false;
        return true;
    }

    FatImageBuilder b;
};

TEST_F(BuilderTreeDeletion, DeleteTreeMarksEverythingInsideAndFreesAllChains) {
    b.DeleteTree("/Projects");
    for (const char* path :
         {"/Projects", "/Projects/plan.txt", "/Projects/Sub", "/Projects/Sub/DEEP.TXT"}) {
        EXPECT_FALSE(LiveEntry(path)) << path;
        EXPECT_TRUE(ChainFree(path)) << path;
    }
    EXPECT_EQ(EntryAt(b, "/Projects", 2)[0], DIR_ENTRY_DELETED);  // plan.txt's slot
    // "." and ".." stay as they were.
    EXPECT_EQ(EntryAt(b, "/Projects", 0)[0], '.');
}

TEST_F(BuilderTreeDeletion, DeletingOnlyTheDirectoryEntryLeavesLiveEntriesInside) {
    // Frees the chains of the contents as well by default, though their entries stay unmarked. The
    // files inside then look live but point at free clusters.
    b.DeleteDirectoryEntryOnly("/Projects");
    EXPECT_FALSE(LiveEntry("/Projects"));
    EXPECT_EQ(EntryAt(b, "/", 0)[0], DIR_ENTRY_DELETED);  // its slot
    for (const char* path : {"/Projects/plan.txt", "/Projects/Sub", "/Projects/Sub/DEEP.TXT"})
        EXPECT_TRUE(LiveEntry(path)) << path;
    for (const char* path :
         {"/Projects", "/Projects/plan.txt", "/Projects/Sub", "/Projects/Sub/DEEP.TXT"})
        EXPECT_TRUE(ChainFree(path)) << path;
}

TEST_F(BuilderTreeDeletion, DeletingOnlyTheDirectoryEntryCanKeepTheContentsChains) {
    // Passing false limits the freeing to the directory's own chain and leaves the contents
    // allocated.
    b.DeleteDirectoryEntryOnly("/Projects", false);
    EXPECT_TRUE(ChainFree("/Projects"));
    EXPECT_FALSE(ChainFree("/Projects/plan.txt"));
    EXPECT_FALSE(ChainFree("/Projects/Sub/DEEP.TXT"));
}

// The path now leads to the new directory, so names known under the old one must no longer be
// found there, even though the old entries were never marked deleted.
TEST_F(BuilderTreeDeletion, DirectoryMadeAgainAfterDeletionStartsEmpty) {
    b.DeleteDirectoryEntryOnly("/Projects");
    b.AddDirectory("/Projects");
    EXPECT_THROW(b.Locate("/Projects/plan.txt"), std::runtime_error);
    b.AddFile("/Projects/plan.txt", "new plan");
    EXPECT_EQ(b.Locate("/Projects/plan.txt").cluster, b.StartCluster("/Projects"));
    EXPECT_EQ(b.Locate("/Projects/plan.txt").indexInDirectory, 3u);  // ".", "..", slot
}

// Each call fits one kind of target: a directory is not deleted as a file, nor a file as a tree.
// The root has no entry of its own to mark, and an unknown path is an error, not a silent success.
TEST_F(BuilderTreeDeletion, RefusesWrongKindsOfDeletion) {
    EXPECT_THROW(b.DeleteFile("/Projects"), std::runtime_error);
    EXPECT_THROW(b.DeleteTree("/Projects/plan.txt"), std::runtime_error);
    EXPECT_THROW(b.DeleteTree("/"), std::runtime_error);
    EXPECT_THROW(b.DeleteFile("/missing"), std::runtime_error);
}

}  // namespace
