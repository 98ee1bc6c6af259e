/*
 * Exercises the recovery engine end to end: an in-memory volume supplies the sectors, the engine
 * writes real files into temporary directories, and the tests compare the file bytes, the
 * directory listing and the returned result. The fake volume derives each sector's content from
 * its number, so the expected file can be built from a list of sectors without involving the
 * engine. Parameterised suites cover sector choice, refused starts, names and packed dates; single
 * tests cover long reads, deep directories, cancelled or short writes and names taken during a
 * copy. Tests that need the outcome's details open the destination directory themselves, pass its
 * descriptor to the engine and close it afterwards. Size limits are scoped to a block, so the
 * checks that follow run without them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <limits.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "fixtures/FileBytes.h"
#include "fixtures/FileSizeLimit.h"
#include "fixtures/RecoverResults.h"
#include "fixtures/TempDir.h"
#include "recover/RecoverEngineImpl.h"
#include "recover/RecoverResult.h"
#include "recover/Sha256.h"

namespace fs = std::filesystem;

namespace {

// A volume reduced to what the engine asks of it. Every byte of sector s holds the low byte
// of s, so the written file tells which sectors it came from.
struct MemoryVolume {
    uint32_t bytesPerSector = 512;
    uint32_t sectorsPerCluster = 1;
    uint32_t firstDataSector = 10;
    uint32_t totalSectors = 30;
    std::vector<uint32_t> fat;         // by cluster; 0 = free
    std::set<uint32_t> unreadable;     // sectors whose read fails
    uint32_t beyondTheTable = 0xFFF7;  // what a lookup past the last cluster answers
    // Raised by ReadContentSectors and read by the large-read test, which needs to see how big the
    // engine's requests are and not just that the bytes come out right. A request that fails
    // counts too.
    uint32_t largestRead = 0;          // sectors of the largest read request

    // The member initialisers have run by the time the body does, so ClusterLimit() already works
    // with the default geometry. With 30 sectors and data from sector 10 the table gets 22
    // entries, clusters 0 to 21, each marked free.
    MemoryVolume() { fat.assign(ClusterLimit(), 0); }
    MemoryVolume(uint32_t bps, uint32_t spc, uint32_t total)
        : bytesPerSector(bps), sectorsPerCluster(spc), totalSectors(total) {
        // The table is sized from the geometry just stored; firstDataSector keeps its default of
        // 10, which is why the sector numbers expected by the tests start there whatever the
        // cluster size.
        fat.assign(ClusterLimit(), 0);
    }

    // One past the last valid cluster, not the last one itself. A tail too short for a whole
    // cluster is dropped by the division: 44 sectors at 4 per cluster give 34 / 4 = 8, plus 2 is
    // 10, so cluster 9 is the last.
    uint32_t ClusterLimit() const { return SectorToCluster(totalSectors); }
    uint32_t SectorToCluster(uint32_t sector) const {
        // Cluster numbering starts at 2, hence the offset here and its reverse in FirstSectorOf.
        // The arithmetic is unsigned: a sector below firstDataSector wraps to a huge cluster
        // number, which FatEntry then answers with beyondTheTable.
        return (sector - firstDataSector) / sectorsPerCluster + 2;
    }
    uint32_t FirstSectorOf(uint32_t cluster) const {
        return (cluster - 2) * sectorsPerCluster + firstDataSector;
    }
    uint32_t FatEntry(uint32_t cluster) const {
        return cluster < fat.size() ? fat[cluster] : beyondTheTable;
    }
    uint32_t FatEntryLimit() const { return static_cast<uint32_t>(fat.size()); }
    bool IsFreeCluster(uint32_t cluster) const { return FatEntry(cluster) == 0; }
    // Answers 1 or 0, and the order of the checks matters: the bound comes first, so the table is
    // asked only about clusters it holds. Cluster 0 is accepted just for an empty file, and a real
    // cluster just for a file that has bytes.
    int IsFreeStart(uint32_t cluster, uint32_t size) const {
        if (cluster > ClusterLimit() - 1) return 0;
        if (cluster == 0) return size == 0 ? 1 : 0;
        if (cluster == 1 || size == 0) return 0;
        return FatEntry(cluster) == 0 ? 1 : 0;
    }
    int ReadVolumeSectors(uint32_t first, uint16_t count, uint8_t* buffer) {
        return ReadContentSectors(first, count, buffer);
    }
    int ReadContentSectors(uint32_t first, uint32_t count, uint8_t* buffer) {
        // Noted before any sector is checked, so the size of the request is kept even when the
        // read then fails.
        largestRead = std::max(largestRead, count);
        for (uint32_t s = first; s < first + count; ++s) {
            // One bad sector fails the whole request. The sectors before it have already been
            // filled in the buffer, but the caller gets no count of them, which is why the
            // salvaging read starts over one sector at a time.
            if (s >= totalSectors || unreadable.count(s) != 0) return -1;
            // Content repeats every 256 sectors, so sectors 10 and 266 look alike. Comparing whole
            // files still shows a skipped or doubled sector, because the values after it shift by
            // one.
            std::memset(buffer + size_t{s - first} * bytesPerSector, static_cast<int>(s & 0xFF),
                        bytesPerSector);
        }
        return 0;
    }
    int ReadScatteredSectors(uint64_t first, uint32_t count, uint8_t* buffer) {
        return ReadContentSectors(static_cast<uint32_t>(first), count, buffer);
    }
    // As the device salvages: a failed request again sector by sector, zeros where that fails.
    uint32_t ReadContentSalvaging(uint64_t first, uint32_t count, uint8_t* buffer,
                                  SalvagedRead& salvaged, bool) {
        // Clears what an earlier call left, so the list of unreadable sectors describes this
        // request alone.
        salvaged = {};
        salvaged.sectorSize = bytesPerSector;
        salvaged.sourceFirstSector = first;
        // Must come before the next line: totalSectors - first is unsigned and would wrap to a
        // huge count for a start past the end.
        if (first >= totalSectors) return 0;
        count = static_cast<uint32_t>(std::min<uint64_t>(count, totalSectors - first));
        // The quick path: when the whole request succeeds, the unreadable list stays empty.
        // Otherwise every sector is read again on its own, including those that were fine the
        // first time.
        if (ReadContentSectors(static_cast<uint32_t>(first), count, buffer) == 0) return count;
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t* out = buffer + size_t{i} * bytesPerSector;
            if (ReadContentSectors(static_cast<uint32_t>(first + i), 1, out) == 0) continue;
            // The sector keeps its place in the buffer, so the ones after it stay at their right
            // offsets. The index noted is relative to the request: for a read of 5 sectors from 10
            // with sector 12 bad, it is 2.
            std::memset(out, 0, bytesPerSector);
            salvaged.unreadable.push_back(i);
        }
        return count;
    }
    // This volume does not drop out, so a failed read here stands for a bad sector and not for a
    // lost device.
    bool StoppedAnswering() const { return false; }
    // Marks the clusters from first to last as in use, both ends included. Any non-zero entry
    // would do, since IsFreeCluster only tests for 0. The last cluster has to be below
    // ClusterLimit(), as the table is indexed directly.
    void Use(uint32_t firstCluster, uint32_t lastCluster) {
        for (uint32_t c = firstCluster; c <= lastCluster; ++c) fat[c] = 0xFFFF;
    }
};

// Builds a directory entry whose first sector agrees with its start cluster; a test that wants the
// two to disagree changes firstSector afterwards. For clusters 0 and 1 the computed sector falls
// below the data area, 8 and 9 on the default volume.
FoundEntry FileEntry(const MemoryVolume& v, uint32_t startCluster, uint32_t size,
                     const char* name = "FILE.TXT") {
    FoundEntry e{};
    e.kind = 2;
    e.startCluster = startCluster;
    e.firstSector = v.FirstSectorOf(startCluster);
    e.size = size;
    e.name = FoundName(name);
    return e;
}

// The file the engine should write: these sectors, the last one cut to what the size leaves.
std::vector<uint8_t> FromSectors(const MemoryVolume& v, const std::vector<uint32_t>& sectors,
                                 uint32_t lastBytes) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < sectors.size(); ++i) {
        // Only the final sector is cut, to lastBytes; the others count in full. For sectors 10, 12
        // and 15 with 476 bytes left, that makes 512 + 512 + 476 = 1500 bytes. An empty sector
        // list gives an empty file, whatever lastBytes says.
        size_t n = i + 1 == sectors.size() ? lastBytes : v.bytesPerSector;
        const bool lost = v.unreadable.count(sectors[i]) != 0;  // written as zeros
        bytes.insert(bytes.end(), n, lost ? 0 : static_cast<uint8_t>(sectors[i] & 0xFF));
    }
    return bytes;
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Gives bare names of one level, as a set, because directory iteration has no fixed order.
// Comparing the whole set also catches leftovers such as probe or temporary files, which a check
// for one expected name would miss.
std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// GoogleTest puts this text into the name of the test, so labels have to be unique within a suite
// and made of letters, digits and underscores.
template <class Case>
std::string CaseLabel(const testing::TestParamInfo<Case>& tested) {
    return tested.param.label;
}

// ---- Data: which sectors end up in the file, and the result -------------------------------

struct DataCase {
    const char* label;
    uint32_t bytesPerSector;
    uint32_t sectorsPerCluster;
    uint32_t totalSectors;
    // Both ends of a pair are included and the numbers are clusters, while the two sector lists
    // below hold sector numbers.
    std::vector<std::pair<uint32_t, uint32_t>> used;  // cluster ranges in use
    std::vector<uint32_t> unreadable;
    // The start may lie anywhere in the data area. The search runs to the end, goes on at cluster
    // 2 and stops where it began: from cluster 20 with 2 to 19 in use, only sectors 28 and 29 are
    // left for a file of four sectors, which ends as Incomplete.
    uint32_t startCluster;
    uint32_t size;
    RecoverCode code;
    // Unreadable sectors are listed as well, because the file holds zeros in their place. With
    // clusters 3, 5 and 6 in use at one sector each, a start at cluster 2 takes clusters 2, 4 and
    // 7, so the list is 10, 12, 15.
    std::vector<uint32_t> sectors;  // what the file holds, in order
    // Bytes of the last listed sector that belong to the file. A size of 1500 leaves 1500 - 2 *
    // 512 = 476, while an exact multiple of the sector size leaves a full sector and not 0.
    uint32_t lastBytes;
};

// Sectors from first to last, both included, so Range(10, 13) is one cluster of four sectors.
std::vector<uint32_t> Range(uint32_t first, uint32_t last) {
    std::vector<uint32_t> r;
    for (uint32_t s = first; s <= last; ++s) r.push_back(s);
    return r;
}

std::vector<uint32_t> Join(std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class RecoverData : public testing::TestWithParam<DataCase> {};

// The free sectors are taken in volume order from the start cluster, and the expected file is
// worked out from the case alone. The listing has to be exactly one name, so neither a second copy
// nor a temporary file may remain.
TEST_P(RecoverData, WritesTheFreeSectorsFromTheStart) {
    const DataCase& c = GetParam();
    MemoryVolume v(c.bytesPerSector, c.sectorsPerCluster, c.totalSectors);
    for (auto [first, last] : c.used) v.Use(first, last);
    v.unreadable.insert(c.unreadable.begin(), c.unreadable.end());
    TempDir dir;

    // The fourth field of the result counts unreadable sectors. Comparing it with the size of the
    // list works because each case places its unreadable sectors inside the part the file covers.
    EXPECT_EQ(RecoverFoundEntry(v, FileEntry(v, c.startCluster, c.size), dir.path().string()),
              (RecoverResult{c.code, false, false, c.unreadable.size()}));
    // A file cut short never stands under the entry's own name.
    const std::string written = c.code == RecoverCode::Done ? "FILE.TXT" : "FILE (incomplete).TXT";
    EXPECT_EQ(ReadFileBytes(dir / written), FromSectors(v, c.sectors, c.lastBytes));
    EXPECT_EQ(Listing(dir.path()), std::set<std::string>{written});
}

// Data sectors are 10..29 (clusters 2..21) unless a case says otherwise.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecoverData,
    testing::Values(
        DataCase{"EmptyFileWithoutCluster", 512, 1, 30, {}, {}, 0, 0, RecoverCode::Done, {}, 0},
        DataCase{"ExactlyOneSector", 512, 1, 30, {}, {}, 2, 512, RecoverCode::Done, {10}, 512},
        DataCase{"OneSectorAndOneByte", 512, 1, 30, {}, {}, 2, 513, RecoverCode::Done, {10, 11}, 1},
        DataCase{"UsedClustersSkipped",
                 512,
                 1,
                 30,
                 {{3, 3}, {5, 6}},
                 {},
                 2,
                 1500,
                 RecoverCode::Done,
                 {10, 12, 15},
                 476},
        DataCase{"UsedClustersSkippedWholeClusters",
                 512,
                 4,
                 42,
                 {{3, 3}},
                 {},
                 2,
                 8 * 512,
                 RecoverCode::Done,
                 Join(Range(10, 13), Range(18, 21)),
                 512},
        DataCase{"WrapsToFirstDataSector",
                 512,
                 1,
                 30,
                 {},
                 {},
                 20,
                 4 * 512,
                 RecoverCode::Done,
                 {28, 29, 10, 11},
                 512},
        DataCase{"BackAtTheStartIsIncomplete",
                 512,
                 1,
                 30,
                 {{2, 19}},
                 {},
                 20,
                 4 * 512,
                 RecoverCode::Incomplete,
                 {28, 29},
                 512},
        DataCase{"UnreadableSectorWrittenAsZeros",
                 512,
                 1,
                 30,
                 {},
                 {12},
                 2,
                 5 * 512,
                 RecoverCode::ReadError,
                 Range(10, 14),
                 512},
        DataCase{"LargeSectors",
                 4096,
                 1,
                 30,
                 {{4, 4}},
                 {},
                 2,
                 3 * 4096 - 7,
                 RecoverCode::Done,
                 {10, 11, 13},
                 4089},
        // More sectors than one read takes, a used cluster and an unreadable sector inside
        // one read: the sectors after it are read all the same, the file keeps its length.
        DataCase{"LongRunsGoOnPastTheUnreadableSector",
                 512,
                 1,
                 400,
                 {{102, 102}},
                 {250},
                 2,
                 300 * 512,
                 RecoverCode::ReadError,
                 Join(Range(10, 109), Range(111, 310)),
                 512},
        DataCase{"LongRunsAroundUsedClusters",
                 512,
                 1,
                 400,
                 {{102, 102}, {300, 300}},
                 {},
                 2,
                 300 * 512,
                 RecoverCode::Done,
                 Join(Join(Range(10, 109), Range(111, 307)), Range(309, 311)),
                 512}),
    CaseLabel<DataCase>);

// A long file is read in requests of a MiB or more, and still steps over a used cluster and
// ends exactly where its size says.
TEST(RecoverLargeReads, LongFreeRunsAreReadInLargeRequests) {
    // 3000 clusters of 4096 bytes, so a file of 2001 clusters fits without wrapping back to the
    // start.
    MemoryVolume v(512, 8, 10 + 8 * 3000);
    v.Use(1500, 1500);  // sectors 11994..12001
    TempDir dir;
    // 2000 whole clusters are 16000 sectors, and the last 100 bytes need one more. Sectors 10 to
    // 11993 supply 11984 of these 16001, so the remaining 4017 run from 12002 to 16018.
    const uint32_t size = 2000 * 4096 + 100;
    EXPECT_EQ(RecoverFoundEntry(v, FileEntry(v, 2, size), dir.path().string()),
              RecoverResult{RecoverCode::Done});
    EXPECT_EQ(ReadFileBytes(dir / "FILE.TXT"),
              FromSectors(v, Join(Range(10, 11993), Range(12002, 16018)), 100));
    // Correct bytes alone would not show a fall back to small reads, so the size of the largest
    // request is checked as well. At 512 bytes a sector, a MiB is 2048 sectors.
    EXPECT_GE(uint64_t{v.largestRead} * v.bytesPerSector, 1024u * 1024u);
}

TEST(RecoverDataArea, SectorsBelowTheDataAreaAreNeverFileData) {
    // A record whose first sector lies in the reserved area, on a volume whose lookups of
    // clusters past the end answer "free" (as FAT32's do): the data still comes from the data
    // area only.
    MemoryVolume v;
    // Sector 3 turns into a cluster number far outside the table, because 3 - 10 wraps. With 0 as
    // the answer for such clusters, a lookup by itself would call the reserved area free, so it
    // cannot be what keeps those sectors out of the file.
    v.beyondTheTable = 0;
    FoundEntry entry = FileEntry(v, 2, 600);
    // Set after FileEntry, which had filled in the matching sector 10. The start cluster stays 2,
    // and the expected bytes come from sectors 10 and 11.
    entry.firstSector = 3;
    TempDir dir;
    EXPECT_EQ(RecoverFoundEntry(v, entry, dir.path().string()), RecoverResult{RecoverCode::Done});
    EXPECT_EQ(ReadFileBytes(dir / "FILE.TXT"), FromSectors(v, {10, 11}, 88));
}

// A volume whose data area does not end on a whole cluster: sectors 42 and 43 follow the last
// cluster, 9, and a lookup of the cluster past the last answers "free" (as FAT16's and
// FAT32's do). A file that runs on from the last cluster goes on at the start of the data
// area, never through those two sectors.
TEST(RecoverDataArea, TheLastValidClusterIsTheLastOneRead) {
    MemoryVolume v(512, 4, 44);
    v.beyondTheTable = 0;
    TempDir dir;
    // Cluster 9 covers sectors 38 to 41. Six sectors are wanted, so two are still missing at the
    // end of the cluster area and come from cluster 2, sectors 10 and 11.
    EXPECT_EQ(RecoverFoundEntry(v, FileEntry(v, 9, 6 * 512), dir.path().string()),
              RecoverResult{RecoverCode::Done});
    EXPECT_EQ(ReadFileBytes(dir / "FILE.TXT"), FromSectors(v, {38, 39, 40, 41, 10, 11}, 512));
}

// ---- Nothing is created when the entry fails before a name is chosen ----------------------

struct FreeStartCase {
    const char* label;
    uint32_t startCluster;
    uint32_t size;
};

class RecoverFreeStart : public testing::TestWithParam<FreeStartCase> {};

// Each case is a start for which IsFreeStart answers 0. The empty listing matters as much as the
// code: the entry has to be turned down before any file is made in the destination.
TEST_P(RecoverFreeStart, AnswersSpaceAllocatedAndCreatesNothing) {
    MemoryVolume v;
    v.Use(4, 4);
    TempDir dir;
    EXPECT_EQ(RecoverFoundEntry(v, FileEntry(v, GetParam().startCluster, GetParam().size),
                                dir.path().string()),
              RecoverResult{RecoverCode::SpaceAllocated});
    EXPECT_TRUE(Listing(dir.path()).empty());
}

// The default volume has clusters 2 to 21 and the test marks 4 as used. So 4 is taken, 22 lies
// past the end, 1 is no data cluster, 0 fits only a size of 0, and 5 is free but is refused
// because the size is 0.
INSTANTIATE_TEST_SUITE_P(Cases, RecoverFreeStart,
                         testing::Values(FreeStartCase{"StartInUse", 4, 100},
                                         FreeStartCase{"SizeWithoutCluster", 0, 100},
                                         FreeStartCase{"ClusterOne", 1, 100},
                                         FreeStartCase{"ClusterWithoutSize", 5, 0},
                                         FreeStartCase{"BeyondTheVolume", 22, 100}),
                         CaseLabel<FreeStartCase>);

// ---- Names --------------------------------------------------------------------------------

struct NameCase {
    const char* label;
    std::string entryName;
    std::vector<std::string> present;  // files already in the directory
    // Carries the flags for a replaced base name and a replaced extension. Fields not named in a
    // case keep their defaults, so a flag set unexpectedly fails the comparison too.
    RecoverResult result;
    std::string written;  // the name the data lands under
};

class RecoverName : public testing::TestWithParam<NameCase> {};

TEST_P(RecoverName, ChoosesTheNameTheDestinationTakes) {
    const NameCase& c = GetParam();
    MemoryVolume v;
    TempDir root;
    // The destination sits one level below the temporary root, so that a name such as "../x" which
    // got out of it would show up in the root's listing at the end of the test.
    const fs::path dir = root.path() / "DIR";
    fs::create_directory(dir);
    std::set<std::string> expected;
    for (const auto& name : c.present) {
        WriteText((dir / name).string(), "old");
        expected.insert(name);
    }
    expected.insert(c.written);

    EXPECT_EQ(RecoverFoundEntry(v, FileEntry(v, 2, 600, c.entryName.c_str()), dir.string()),
              c.result);
    EXPECT_EQ(Listing(dir), expected);
    EXPECT_EQ(ReadFileBytes((dir / c.written).string()), FromSectors(v, {10, 11}, 88));
    EXPECT_EQ(Listing(root.path()), std::set<std::string>{"DIR"});  // nothing beside DIR
}

// Longer than a file name may be on the test's file system, yet within the record's name.
const std::string kLongBase(256, 'B');
const std::string kLongExtension(256, 'x');

// The two halves of a name are judged separately. A refused base becomes ZEP_ with a four-digit
// counter, a refused extension becomes ZEP, and the half that was accepted is kept. The counter
// starts at 1 and passes names already present, so with ZEP_0001.TXT and ZEP_0002.TXT there the
// file becomes ZEP_0003.TXT. A name without an extension gets none added.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecoverName,
    testing::Values(
        NameCase{"OwnName", "Report 2024.txt", {}, {RecoverCode::Done}, "Report 2024.txt"},
        NameCase{"LostFirstCharacter", "?ETTER.TXT", {}, {RecoverCode::Done}, "_ETTER.TXT"},
        NameCase{"OnlyTheFirstQuestionMark", "??A?.TXT", {}, {RecoverCode::Done}, "_?A?.TXT"},
        NameCase{"RefusedBaseKeepsExtension",
                 kLongBase + ".TXT",
                 {},
                 {.code = RecoverCode::Done, .defaultName = true},
                 "ZEP_0001.TXT"},
        NameCase{"RefusedExtensionKeepsBase",
                 "DATA." + kLongExtension,
                 {},
                 {.code = RecoverCode::Done, .defaultExtension = true},
                 "DATA.ZEP"},
        NameCase{"BothRefused",
                 "a/b.c/d",
                 {},
                 {.code = RecoverCode::Done, .defaultName = true, .defaultExtension = true},
                 "ZEP_0001.ZEP"},
        NameCase{"CounterPassesExistingNames",
                 kLongBase + ".TXT",
                 {"ZEP_0001.TXT", "ZEP_0002.TXT"},
                 {.code = RecoverCode::Done, .defaultName = true},
                 "ZEP_0003.TXT"},
        NameCase{"ExistingDefaultExtensionSkipped",
                 "a/b.c/d",
                 {"ZEP_0001.ZEP"},
                 {.code = RecoverCode::Done, .defaultName = true, .defaultExtension = true},
                 "ZEP_0002.ZEP"},
        // Names off the disk that would leave the directory or name it.
        NameCase{"ParentPath",
                 "../x",
                 {},
                 {.code = RecoverCode::Done, .defaultExtension = true},
                 ".ZEP"},
        NameCase{"Subdirectory",
                 "a/b",
                 {},
                 {.code = RecoverCode::Done, .defaultName = true},
                 "ZEP_0001"},
        NameCase{"SubdirectoryWithExtension",
                 "a/b.TXT",
                 {},
                 {.code = RecoverCode::Done, .defaultName = true},
                 "ZEP_0001.TXT"},
        NameCase{"DotDot", "..", {}, {.code = RecoverCode::Done, .defaultExtension = true}, ".ZEP"},
        NameCase{"Empty", "", {}, {.code = RecoverCode::Done, .defaultName = true}, "ZEP_0001"}),
    CaseLabel<NameCase>);

// Every default name taken: NameInvalid without a name flag, and nothing of the written file is
// left behind.
TEST(RecoverName, NoDefaultNameLeftLeavesNothing) {
    MemoryVolume v;
    TempDir dir;
    std::set<std::string> present;
    // Fills the whole four-digit range for the one extension this entry can end up with: both
    // halves of "a/b.c/d" are refused, so the candidates are ZEP_0001.ZEP to ZEP_9999.ZEP.
    for (unsigned n = 1; n <= 9999; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "ZEP_%04u.ZEP", n);
        WriteText(dir / name, "old");
        present.insert(name);
    }
    EXPECT_EQ(RecoverFoundEntry(v, FileEntry(v, 2, 600, "a/b.c/d"), dir.path().string()),
              RecoverResult{RecoverCode::NameInvalid});
    // The listing equals the planted names exactly, which shows that the data already copied was
    // removed once no name could be found for it.
    EXPECT_EQ(Listing(dir.path()), present);
}

TEST(RecoverNameExists, AnswersTenAndLeavesTheFileAlone) {
    MemoryVolume v;
    TempDir dir;
    // The content differs from what the recovery would write, so an overwrite would show in the
    // bytes as well as in the result.
    WriteText(dir / "FILE.TXT", "keep me");
    EXPECT_EQ(RecoverFoundEntry(v, FileEntry(v, 2, 600), dir.path().string()),
              RecoverResult{RecoverCode::NameExists});
    EXPECT_EQ(ReadFileBytes(dir / "FILE.TXT"),
              (std::vector<uint8_t>{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"FILE.TXT"});
}

TEST(RecoverNameExists, PlantedLinksAreNeverFollowed) {
    MemoryVolume v;
    TempDir root;
    const fs::path dir = root.path() / "DIR";
    fs::create_directory(dir);
    WriteText((root.path() / "victim").string(), "victim");
    fs::create_symlink(root.path() / "victim", dir / "FILE.TXT");
    // A link to nothing is a case of its own: a check that follows links reports the name as
    // absent, and creating a file through it would make the target. The name must still count as
    // taken.
    fs::create_symlink(root.path() / "nowhere", dir / "OTHER.TXT");

    EXPECT_EQ(RecoverFoundEntry(v, FileEntry(v, 2, 600), dir.string()),
              RecoverResult{RecoverCode::NameExists});
    EXPECT_EQ(RecoverFoundEntry(v, FileEntry(v, 2, 600, "OTHER.TXT"), dir.string()),
              RecoverResult{RecoverCode::NameExists});
    EXPECT_EQ(ReadFileBytes((root.path() / "victim").string()),
              (std::vector<uint8_t>{'v', 'i', 'c', 't', 'i', 'm'}));
    // Looks at the path itself without following links, so anything created there would be
    // noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root.path() / "nowhere")));
}

// Descriptors of the directories of a chain, closed when the test ends.
class DirectoryChain {
  public:
    // A failed open is stored as -1 like any other result; the test checks Deepest() before it
    // uses the chain.
    explicit DirectoryChain(const fs::path& top) {
        fds_.push_back(open(top.c_str(), O_RDONLY | O_DIRECTORY));
    }
    ~DirectoryChain() {
        for (int fd : fds_) close(fd);
    }
    // Goes one level down, making the directory `name`.
    void Descend(const std::string& name) {
        bool made = false;
        // Each level is opened relative to the descriptor of the one above, so no call is given
        // the whole path and its length does not matter. The parents stay open until the
        // destructor closes the list.
        fds_.push_back(OpenOrMakeSubdirectory(fds_.back(), name, made));
    }
    int Deepest() const { return fds_.back(); }

  private:
    std::vector<int> fds_;
};

// Opens relative to a directory descriptor, because a file this deep cannot be named by one path.
// A file that cannot be opened gives no bytes, which then fails the comparison with the expected
// content. A link in the last place is refused.
std::vector<uint8_t> ReadAllAt(int dirFd, const std::string& name) {
    std::vector<uint8_t> bytes;
    const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0) return bytes;
    uint8_t buffer[4096];
    ssize_t n = 0;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    close(fd);
    return bytes;
}

std::string Sha256Of(const std::vector<uint8_t>& bytes) {
    Sha256 hash;
    hash.Add(bytes.data(), bytes.size());
    return hash.Hex();
}

TEST(RecoverDeepTree, DirectoriesPastTheLongestPathTakeFiles) {
    MemoryVolume v;
    TempDir root;
    DirectoryChain chain(root.path());
    size_t pathBytes = root.path().string().size();
    // Goes on until the path is more than twice the longest one a single call accepts. Each level
    // adds its name and a separator: "level-0" with 40 letters is 47 bytes, plus 1. Every single
    // name stays short, so only the total length is put to the test.
    for (int level = 0; pathBytes <= 2 * PATH_MAX; ++level) {
        const std::string name = "level-" + std::to_string(level) + std::string(40, 'd');
        chain.Descend(name);
        pathBytes += name.size() + 1;
    }
    ASSERT_GE(chain.Deepest(), 0);
    const RecoverOutcome outcome =
        RecoverFoundEntryAt(v, FileEntry(v, 2, 600, "DEEP.TXT"), chain.Deepest(), nullptr);
    EXPECT_EQ(ResultOf(outcome), RecoverResult{RecoverCode::Done});
    EXPECT_EQ(outcome.writtenName, "DEEP.TXT");
    EXPECT_EQ(ReadAllAt(chain.Deepest(), "DEEP.TXT"), FromSectors(v, {10, 11}, 88));
}

// ---- What the outcome tells: written name, bytes, runs, digest ---------------------------

TEST(RecoverOutcomeTest, DescribesTheBytesTheFileHolds) {
    // 15 clusters of two sectors, numbered 2 to 16, which is more than the five the file needs.
    MemoryVolume v(512, 2, 40);
    v.Use(4, 5);  // clusters 4 and 5 in use: the file takes 2, 3, then 6 on
    TempDir dir;
    // The descriptor belongs to the test: the engine only borrows it, and it is closed after the
    // call here and in the other tests that open one.
    const int fd = OpenDestinationDirectory(dir.path().string());
    const RecoverOutcome outcome = RecoverFoundEntryAt(v, FileEntry(v, 2, 5000), fd, nullptr);
    close(fd);
    EXPECT_EQ(ResultOf(outcome), RecoverResult{RecoverCode::Done});
    EXPECT_EQ(outcome.writtenName, "FILE.TXT");
    EXPECT_EQ(outcome.bytesWritten, 5000u);
    ASSERT_EQ(outcome.clusterRuns.size(), 2u);
    EXPECT_EQ(outcome.clusterRuns[0].first, 2u);
    EXPECT_EQ(outcome.clusterRuns[0].count, 2u);
    EXPECT_EQ(outcome.clusterRuns[1].first, 6u);
    EXPECT_EQ(outcome.clusterRuns[1].count, 3u);  // 5000 bytes: 10 sectors, 5 clusters
    // The expected digest is computed from the file read back from disk, so it describes what was
    // stored and not what was meant to be stored.
    EXPECT_EQ(outcome.sha256, Sha256Of(ReadFileBytes(dir / "FILE.TXT")));
    // The well-known SHA-256 of empty input. It ties the helper to a fixed value, so the
    // comparison above does not rest on two results of the same code agreeing.
    EXPECT_EQ(Sha256Of({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// Unreadable sectors are named by where they stand in the file and on the source, one range
// per stretch, the last one cut to what the file holds of its sector.
TEST(RecoverOutcomeTest, NamesTheUnreadableRanges) {
    MemoryVolume v(512, 1, 40);
    v.unreadable = {12, 13, 20};
    TempDir dir;
    const int fd = OpenDestinationDirectory(dir.path().string());
    const RecoverOutcome outcome =
        RecoverFoundEntryAt(v, FileEntry(v, 2, 10 * 512 + 100), fd, nullptr);
    close(fd);
    // The count of 3 is in sectors, while the ranges below number two, because 12 and 13 touch and
    // are joined.
    EXPECT_EQ(ResultOf(outcome), (RecoverResult{RecoverCode::ReadError, false, false, 3}));
    EXPECT_EQ(outcome.writtenName, "FILE (incomplete).TXT");
    EXPECT_EQ(outcome.bytesWritten, 10u * 512 + 100);
    // The fields are offset in the file, length, first source sector, number of sectors and sector
    // size. Sector 12 is the third of the file, so it starts at 2 * 512 = 1024. Sector 20 is the
    // eleventh and last, of which the file holds only 100 bytes, hence a length of 100 and not
    // 512.
    EXPECT_EQ(outcome.unreadable, (std::vector<UnreadableRange>{{2 * 512, 1024, 12, 2, 512},
                                                                {10 * 512, 100, 20, 1, 512}}));
    // The text names the last byte and not the one after it: 1024 + 1024 - 1 = 2047, and for the
    // second range 5120 + 100 - 1 = 5219. A single sector is written without "to".
    EXPECT_EQ(UnreadableRangeText(outcome.unreadable[0]),
              "bytes 1,024 to 2,047 (sectors 12 to 13)");
    EXPECT_EQ(UnreadableRangeText(outcome.unreadable[1]), "bytes 5,120 to 5,219 (sector 20)");
}

// Without a digest the outcome names no SHA-256, and the file's bytes are the same.
TEST(RecoverOutcomeTest, NoDigestWhenNoneIsWanted) {
    MemoryVolume v(512, 2, 40);
    TempDir dir;
    const int fd = OpenDestinationDirectory(dir.path().string());
    // The trailing arguments are no meter, no shared record of writable directories and no digest.
    const RecoverOutcome outcome =
        RecoverFoundEntryAt(v, FileEntry(v, 2, 5000), fd, nullptr, nullptr, false);
    close(fd);
    EXPECT_EQ(ResultOf(outcome), RecoverResult{RecoverCode::Done});
    EXPECT_EQ(outcome.bytesWritten, 5000u);
    EXPECT_EQ(outcome.sha256, "");
    // 5000 bytes are nine full sectors and 392 bytes of a tenth, so sectors 10 to 19.
    EXPECT_EQ(ReadFileBytes(dir / "FILE.TXT"), FromSectors(v, Range(10, 19), 392));
}

// The probe files created in a directory while `recover` runs, seen through inotify.
int ProbesCreatedWhile(const fs::path& dir, const std::function<void()>& recover) {
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0) return -1;
    // The watch is in place before `recover` starts, so files that existed earlier are not
    // counted. Creation is what is watched, because a probe that is removed again would be missing
    // from a listing taken later.
    inotify_add_watch(watch, dir.c_str(), IN_CREATE);
    recover();
    int probes = 0;
    // The buffer is read through inotify_event pointers, so it needs that type's alignment, which
    // a plain char array would not promise.
    alignas(inotify_event) char events[64 * 1024];
    ssize_t n = 0;
    // The descriptor does not block: once the queue is empty, read fails and the loop ends.
    // `recover` has returned by then, so its events are already queued.
    while ((n = read(watch, events, sizeof events)) > 0) {
        for (char* at = events; at < events + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len > 0 && std::string(event->name).rfind("~WIN#&", 0) == 0) ++probes;
            // Events vary in length: `len` covers the name with its padding, so the next header
            // starts after both. Stepping by the header size alone would land inside the name.
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    return probes;
}

// A run probes each destination directory once; a lone recovery probes every time.
TEST(RecoverDirectory, ARunProbesEachDirectoryOnce) {
    MemoryVolume v(512, 1, 60);
    TempDir dir;
    const int fd = OpenDestinationDirectory(dir.path().string());
    // The pointer decides the behaviour under test: a shared WritableDirectories remembers the
    // directory across the three files, while nullptr leaves each call to find out for itself.
    const auto recoverThree = [&](WritableDirectories* writable) {
        for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) {
            EXPECT_EQ(
                ResultOf(RecoverFoundEntryAt(v, FileEntry(v, 2, 100, name), fd, nullptr, writable)),
                RecoverResult{RecoverCode::Done});
        }
    };
    WritableDirectories writable;
    const int inRun = ProbesCreatedWhile(dir.path(), [&] { recoverThree(&writable); });
    if (inRun < 0) GTEST_SKIP() << "no inotify";
    EXPECT_EQ(inRun, 1);
    // The names must be free again, or the second round would answer NameExists and fail the check
    // for Done inside the lambda.
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) fs::remove(dir / name);
    EXPECT_EQ(ProbesCreatedWhile(dir.path(), [&] { recoverThree(nullptr); }), 3);
    close(fd);
}

TEST(RecoverOutcomeTest, AFullDiskAtTheCloseIsCountedFromTheFile) {
    // Everything fits in the stream's buffer; only part of it reaches the file.
    MemoryVolume v;
    TempDir dir;
    const int fd = OpenDestinationDirectory(dir.path().string());
    RecoverOutcome outcome;
    {
        // The limit ends with this block, and the outcome is declared outside it so that it can be
        // checked afterwards.
        FileSizeLimit limit(1000);
        outcome = RecoverFoundEntryAt(v, FileEntry(v, 2, 2000), fd, nullptr);
    }
    close(fd);
    EXPECT_EQ(ResultOf(outcome), RecoverResult{RecoverCode::WriteError});
    EXPECT_EQ(outcome.writtenName, "FILE (incomplete).TXT");
    const std::vector<uint8_t> held = ReadFileBytes(dir / outcome.writtenName);
    // Compared with the file as it stands on disk and not with 2000 or 1000: the count has to
    // follow what really arrived, even though the stream had accepted every byte. The digest below
    // is held to the same bytes.
    EXPECT_EQ(outcome.bytesWritten, held.size());
    EXPECT_EQ(outcome.sha256, Sha256Of(held));
}

// ---- Whole or marked ---------------------------------------------------------------------

TEST(RecoverWholeOrMarked, ASecondRunAfterFreeingSpaceCompletesTheFile) {
    MemoryVolume v(512, 1, 100);
    TempDir dir;
    {
        // The file needs 40 * 512 = 20480 bytes, so the first run is stopped well before the end.
        FileSizeLimit limit(8192);
        EXPECT_EQ(RecoverFoundEntry(v, FileEntry(v, 2, 40 * 512), dir.path().string()),
                  RecoverResult{RecoverCode::WriteError});
    }
    EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"FILE (incomplete).TXT"});
    // The same entry again, now without the limit. The incomplete file does not occupy the entry's
    // own name, so this run can finish under FILE.TXT, and the earlier part stays beside it.
    EXPECT_EQ(RecoverFoundEntry(v, FileEntry(v, 2, 40 * 512), dir.path().string()),
              RecoverResult{RecoverCode::Done});
    EXPECT_EQ(fs::file_size(dir / "FILE.TXT"), 40u * 512);
    {
        FileSizeLimit limit(8192);
        EXPECT_EQ(RecoverFoundEntry(v, FileEntry(v, 2, 40 * 512, "B.TXT"), dir.path().string()),
                  RecoverResult{RecoverCode::WriteError});
        // A second failure must not overwrite the first part, so it gets a numbered mark, "B
        // (incomplete 2).TXT".
        EXPECT_EQ(RecoverFoundEntry(v, FileEntry(v, 2, 40 * 512, "B.TXT"), dir.path().string()),
                  RecoverResult{RecoverCode::WriteError});
    }
    EXPECT_EQ(Listing(dir.path()),
              (std::set<std::string>{"FILE (incomplete).TXT", "FILE.TXT", "B (incomplete).TXT",
                                     "B (incomplete 2).TXT"}));
}

// Stops the run after a number of questions; plants a file at a name when first shown.
class ScriptedProgress : public RecoverProgress {
  public:
    void Show(const RecoverFigures& figures) override {
        shown.push_back(figures);
        // Clearing the path afterwards makes the planting happen once. The tests rely on the first
        // Show coming after the engine has found the name free; a file planted earlier would just
        // be an existing name.
        if (!plantAt.empty()) {
            std::ofstream(plantAt, std::ios::binary)
                .write(reinterpret_cast<const char*>(plantBytes.data()),
                       static_cast<std::streamsize>(plantBytes.size()));
            plantAt.clear();
        }
    }
    void Close() override { closed = true; }
    // Counts first and compares afterwards, so the given number of questions is answered with no.
    // With 1, the first question lets the copy go on and the second stops it.
    bool CancelRequested() override { return ++questions > answersBeforeCancel; }

    // The default is far more questions than a test asks, so a run is stopped only where a test
    // lowers it.
    int answersBeforeCancel = 1 << 30;
    int questions = 0;
    std::string plantAt;  // where a file of `plantBytes` appears while the copy runs
    std::vector<uint8_t> plantBytes = {'p', 'l', 'a', 'n', 't', 'e', 'd'};
    std::vector<RecoverFigures> shown;
    bool closed = false;
};

// Several reads' worth: the meter is asked before each.
constexpr uint32_t kCutShortSize = 3 * RECOVER_READ_BUFFER_MAX;

// Recovers a file of kCutShortSize bytes named `name` into `dir`, the user stopping the run
// after its first read.
RecoverOutcome RecoverStoppedAfterOneRead(const fs::path& dir, const std::string& name) {
    // The extra 80 sectors are ten clusters more than the file needs, so the copy can end early
    // only through the cancel and not for lack of free space.
    MemoryVolume v(512, 8, 10 + kCutShortSize / 512 + 80);
    ScriptedProgress progress;
    // One question comes before each read: the first read goes ahead and the second does not take
    // place.
    progress.answersBeforeCancel = 1;
    RecoverMeter meter(&progress, 1, kCutShortSize);
    const int fd = OpenDestinationDirectory(dir.string());
    const RecoverOutcome outcome =
        RecoverFoundEntryAt(v, FileEntry(v, 2, kCutShortSize, name.c_str()), fd, &meter);
    close(fd);
    return outcome;
}

TEST(RecoverWholeOrMarked, CancelKeepsWhatWasWrittenUnderTheIncompleteName) {
    TempDir dir;
    const RecoverOutcome outcome = RecoverStoppedAfterOneRead(dir.path(), "FILE.TXT");
    EXPECT_EQ(ResultOf(outcome), RecoverResult{RecoverCode::Cancelled});
    EXPECT_EQ(outcome.writtenName, "FILE (incomplete).TXT");
    // Only bounds are checked here, since the size of one read is the engine's choice. The exact
    // amount is checked against the size of the file on disk.
    EXPECT_GT(outcome.bytesWritten, 0u);
    EXPECT_LT(outcome.bytesWritten, kCutShortSize);
    EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"FILE (incomplete).TXT"});
    EXPECT_EQ(fs::file_size(dir / "FILE (incomplete).TXT"), outcome.bytesWritten);
}

// A file cut short whose own name the destination refuses: the "(incomplete)" form of the
// default name a whole one would have had, with its flag.
TEST(RecoverWholeOrMarked, ACutShortFileWithARefusedNameMarksTheDefaultName) {
    TempDir dir;
    const RecoverOutcome outcome =
        RecoverStoppedAfterOneRead(dir.path(), std::string(256, 'B') + ".TXT");
    EXPECT_EQ(ResultOf(outcome),
              (RecoverResult{.code = RecoverCode::Cancelled, .defaultName = true}));
    EXPECT_EQ(outcome.writtenName, "ZEP_0001 (incomplete).TXT");
    EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"ZEP_0001 (incomplete).TXT"});
}

TEST(RecoverWholeOrMarked, ANameTakenDuringTheCopyIsNeverReplaced) {
    MemoryVolume v;
    TempDir dir;
    ScriptedProgress progress;
    // Appears only once the copy is under way, so it differs from the existing-name tests: the
    // data is already being written and has to land under another name.
    progress.plantAt = dir / "FILE.TXT";
    RecoverMeter meter(&progress, 1, 600);
    const int fd = OpenDestinationDirectory(dir.path().string());
    const RecoverOutcome outcome = RecoverFoundEntryAt(v, FileEntry(v, 2, 600), fd, &meter);
    close(fd);
    EXPECT_EQ(ResultOf(outcome), RecoverResult{RecoverCode::Done});
    EXPECT_EQ(outcome.writtenName, "FILE (2).TXT");
    EXPECT_EQ(ReadFileBytes(dir / "FILE.TXT"),
              (std::vector<uint8_t>{'p', 'l', 'a', 'n', 't', 'e', 'd'}));
    EXPECT_EQ(ReadFileBytes(dir / "FILE (2).TXT"), FromSectors(v, {10, 11}, 88));
}

// Two runs into one folder at once: the other run wrote the same bytes under the name while
// this one copied, so the file is there already and no "(2)" copy is made. Bytes that differ
// in one place, or a file one byte longer, still make one.
TEST(RecoverWholeOrMarked, TheSameBytesWrittenMeanwhileCountAsAlreadyThere) {
    MemoryVolume v;
    const std::vector<uint8_t> same = FromSectors(v, {10, 11}, 88);
    std::vector<uint8_t> changed = same;
    // Byte 300 lies in the first sector, where every byte is 10, and becomes 11. The length stays
    // at 600, so only a comparison of the content can tell the two files apart.
    changed[300] ^= 1;
    std::vector<uint8_t> longer = same;
    // Shares its first 600 bytes with the recovered file, so comparing only that many would
    // wrongly take the two for equal.
    longer.push_back(0);
    struct Case {
        const char* what;
        std::vector<uint8_t> planted;
        RecoverCode code;
        std::set<std::string> listing;
    };
    const std::vector<Case> cases = {
        {"same bytes", same, RecoverCode::NameExists, {"FILE.TXT"}},
        {"one byte differs", changed, RecoverCode::Done, {"FILE.TXT", "FILE (2).TXT"}},
        {"one byte longer", longer, RecoverCode::Done, {"FILE.TXT", "FILE (2).TXT"}},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh directory, as the names left by one would change the result of
        // the next.
        TempDir dir;
        ScriptedProgress progress;
        progress.plantAt = dir / "FILE.TXT";
        progress.plantBytes = c.planted;
        RecoverMeter meter(&progress, 1, 600);
        const int fd = OpenDestinationDirectory(dir.path().string());
        const RecoverOutcome outcome = RecoverFoundEntryAt(v, FileEntry(v, 2, 600), fd, &meter);
        close(fd);
        EXPECT_EQ(outcome.code, c.code) << c.what;
        EXPECT_EQ(Listing(dir.path()), c.listing) << c.what;
        // The planted file keeps its bytes in every case, whether or not a second copy was made.
        EXPECT_EQ(ReadFileBytes(dir / "FILE.TXT"), c.planted) << c.what;
    }
}

TEST(RecoverWholeOrMarked, IncompleteNamesStayWithinANameLength) {
    // The mark goes before the last extension, and the number appears only from 2 on. A leading
    // dot starts a hidden name and not an extension, so ".profile" takes the mark at its end.
    EXPECT_EQ(IncompleteName("IMG_0008.JPG", 1), "IMG_0008 (incomplete).JPG");
    EXPECT_EQ(IncompleteName("IMG_0008.JPG", 3), "IMG_0008 (incomplete 3).JPG");
    EXPECT_EQ(IncompleteName("README", 1), "README (incomplete)");
    EXPECT_EQ(IncompleteName(".profile", 1), ".profile (incomplete)");
    EXPECT_EQ(IncompleteName("a.tar.gz", 1), "a.tar (incomplete).gz");
    // With the accented letters at two bytes each in UTF-8, the name has 240 + 4 + 4 = 248 bytes.
    // The mark " (incomplete 12)" adds 16 and makes 264, so at least 9 bytes have to come off the
    // base to stay within 255.
    const std::string longName = std::string(240, 'x') + "\u00e9\u00e9.JPG";
    const std::string marked = IncompleteName(longName, 12);
    EXPECT_LE(marked.size(), 255u);
    // The last 20 bytes are the 16 of the mark and the 4 of ".JPG": shortening may take from the
    // base but not from these.
    EXPECT_EQ(marked.substr(marked.size() - 20), " (incomplete 12).JPG");
}

// ---- Dates ---------------------------------------------------------------------------------

TEST(RecoverDates, TheFileCarriesItsEntrysModificationAndAccessDates) {
    MemoryVolume v;
    TempDir dir;
    FoundEntry entry = FileEntry(v, 2, 600);
    // 2019-07-14 13:45:58 modified, 2020-01-02 accessed.
    const uint16_t date = ((2019 - 1980) << 9) | (7 << 5) | 14;
    // Seconds are stored halved, so only even ones survive unchanged; 58 becomes 29 and comes back
    // exactly. In the date, the year counts from 1980.
    const uint16_t time = (13 << 11) | (45 << 5) | (58 / 2);
    const uint16_t access = ((2020 - 1980) << 9) | (1 << 5) | 2;
    // The directory record keeps these values low byte first: the time at offset 22, the
    // modification date at 24 and the access date at 18. Here the time is 0x6DBD, so byte 22 holds
    // 0xBD and byte 23 holds 0x6D.
    entry.rawEntry[22] = time & 0xFF;
    entry.rawEntry[23] = time >> 8;
    entry.rawEntry[24] = date & 0xFF;
    entry.rawEntry[25] = date >> 8;
    entry.rawEntry[18] = access & 0xFF;
    entry.rawEntry[19] = access >> 8;
    EXPECT_EQ(RecoverFoundEntry(v, entry, dir.path().string()), RecoverResult{RecoverCode::Done});

    struct stat st {};
    ASSERT_EQ(stat((dir / "FILE.TXT").c_str(), &st), 0);
    std::tm modified{};
    // The record has no time zone, so its values are read as local time, and the check converts
    // back the same way. It therefore holds in whatever zone the test runs.
    localtime_r(&st.st_mtim.tv_sec, &modified);
    EXPECT_EQ(std::mktime(&modified), st.st_mtim.tv_sec);
    EXPECT_EQ(modified.tm_year + 1900, 2019);
    EXPECT_EQ(modified.tm_mon + 1, 7);
    EXPECT_EQ(modified.tm_mday, 14);
    EXPECT_EQ(modified.tm_hour, 13);
    EXPECT_EQ(modified.tm_min, 45);
    EXPECT_EQ(modified.tm_sec, 58);
    std::tm accessed{};
    localtime_r(&st.st_atim.tv_sec, &accessed);
    EXPECT_EQ(accessed.tm_year + 1900, 2020);
    EXPECT_EQ(accessed.tm_mday, 2);
    // An access date comes without a time of day, so midnight is expected.
    EXPECT_EQ(accessed.tm_hour, 0);
}

struct DateCase {
    const char* label;
    uint16_t date;
    uint16_t time;
    bool valid;
};

class FatDates : public testing::TestWithParam<DateCase> {};

// Only the answer is checked, not the moment. The cases sit on the edges of the packed fields,
// which can hold values no calendar or clock has.
TEST_P(FatDates, OnlyRealCalendarDatesAreTaken) {
    timespec moment{};
    EXPECT_EQ(FatLocalTime(GetParam().date, GetParam().time, moment), GetParam().valid);
}

// A year field of 40 means 2020. The seconds field counts in twos, so 29 is 58 seconds and still
// valid, while 30 would be 60. The last date accepted is 31 December 2107, from a year field of
// 127.
INSTANTIATE_TEST_SUITE_P(
    Cases, FatDates,
    testing::Values(DateCase{"Zero", 0, 0, false}, DateCase{"MonthZero", (40 << 9) | 1, 0, false},
                    DateCase{"DayZero", (40 << 9) | (3 << 5), 0, false},
                    DateCase{"MonthThirteen", (40 << 9) | (13 << 5) | 1, 0, false},
                    DateCase{"HourTwentyFour", (40 << 9) | (3 << 5) | 1, 24 << 11, false},
                    DateCase{"SecondsSixty", (40 << 9) | (3 << 5) | 1, 30, false},
                    DateCase{"FirstDay", (0 << 9) | (1 << 5) | 1, 0, true},
                    DateCase{"LastDay", (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29,
                             true}),
    CaseLabel<DateCase>);

TEST(ExfatStyleDates, TheOffsetIsTakenFromTheMoment) {
    // The offset is in minutes and is subtracted: 14:22:10 less 120 minutes is 12:22:10 UTC. The
    // argument before it is in hundredths of a second, so 50 gives 500,000,000 nanoseconds.
    timespec moment{};
    // 2024-03-05 14:22:10.50 at UTC+02:00 is 12:22:10.50 UTC.
    ASSERT_TRUE(CalendarTimeWithOffset(2024, 3, 5, 14, 22, 10, 50, 120, moment));
    EXPECT_EQ(moment.tv_sec, 1709641330);
    EXPECT_EQ(moment.tv_nsec, 500000000L);
    // Day 0 does not exist in any month and is refused, not carried back to the last day of
    // January.
    EXPECT_FALSE(CalendarTimeWithOffset(2024, 2, 0, 0, 0, 0, 0, 0, moment));
}

TEST(RecoverDirectory, UnwritableDirectoryAnswersEight) {
    MemoryVolume v;
    TempDir root;
    WriteText(root / "plain", "not a directory");
    for (const std::string& dir : {root / "missing", root / "plain", std::string()}) {
        EXPECT_EQ(RecoverFoundEntry(v, FileEntry(v, 2, 600), dir),
                  RecoverResult{RecoverCode::DirNotWritable})
            << dir;
    }
    // Besides the error code, the missing directory must not have been created and the plain file
    // must still be the only entry.
    EXPECT_EQ(Listing(root.path()), std::set<std::string>{"plain"});
}

TEST(RecoverDirectory, ExistingProbeFileStaysUntouched) {
    MemoryVolume v;
    TempDir dir;
    // Has the name the probe would use first, so finding out whether the directory is writable
    // must not overwrite or remove it.
    WriteText(dir / "~WIN#&.TMP", "someone's file");
    EXPECT_EQ(RecoverFoundEntry(v, FileEntry(v, 2, 600), dir.path().string()),
              RecoverResult{RecoverCode::Done});
    std::ifstream in(dir / "~WIN#&.TMP");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "someone's file");
    // The listing also shows that whatever the engine used to probe the directory was cleaned up
    // again.
    EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"~WIN#&.TMP", "FILE.TXT"}));
}

TEST(RecoverDirectory, TrailingSeparatorMakesNoDifference) {
    MemoryVolume v;
    TempDir dir;
    EXPECT_EQ(RecoverFoundEntry(v, FileEntry(v, 2, 600, "A.TXT"), dir.path().string()),
              RecoverResult{RecoverCode::Done});
    // The second call differs only in the trailing slash. NameExists shows that it reached the
    // same directory and met the file written by the first.
    EXPECT_EQ(RecoverFoundEntry(v, FileEntry(v, 2, 600, "A.TXT"), dir.path().string() + "/"),
              RecoverResult{RecoverCode::NameExists});
    EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"A.TXT"});
}

// ---- A destination that takes fewer bytes than it is given --------------------------------

TEST(RecoverWriteError, ShortWriteKeepsThePartialFile) {
    MemoryVolume v(512, 1, 100);
    TempDir dir;
    RecoverResult result;
    {
        FileSizeLimit limit(8192);
        result = RecoverFoundEntry(v, FileEntry(v, 2, 40 * 512), dir.path().string());
    }
    EXPECT_EQ(result, RecoverResult{RecoverCode::WriteError});
    // Everything up to the limit is kept, 8192 bytes or 16 sectors, and only under the incomplete
    // name.
    EXPECT_EQ(fs::file_size(dir / "FILE (incomplete).TXT"), 8192u);
    EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"FILE (incomplete).TXT"});
}

TEST(RecoverWriteError, FailureWhileClosingIsNoSuccess) {
    // Everything fits in the stream's buffer; only the flush at the close meets the limit.
    MemoryVolume v;
    TempDir dir;
    RecoverResult result;
    {
        // 2000 bytes pass into the stream without an error, so the result is wrong unless the
        // engine also checks the outcome of the close.
        FileSizeLimit limit(1000);
        result = RecoverFoundEntry(v, FileEntry(v, 2, 2000), dir.path().string());
    }
    EXPECT_EQ(result, RecoverResult{RecoverCode::WriteError});
}

}  // namespace
