#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fixtures/FileSizeLimit.h"
#include "fixtures/TempDir.h"
#include "recover/RecoverEngineImpl.h"
#include "recover/RecoverResult.h"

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

    MemoryVolume() { fat.assign(ClusterLimit(), 0); }
    MemoryVolume(uint32_t bps, uint32_t spc, uint32_t total)
        : bytesPerSector(bps), sectorsPerCluster(spc), totalSectors(total) {
        fat.assign(ClusterLimit(), 0);
    }

    uint32_t ClusterLimit() const { return SectorToCluster(totalSectors); }
    uint32_t SectorToCluster(uint32_t sector) const {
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
    int IsFreeStart(uint32_t cluster, uint32_t size) const {
        if (cluster > ClusterLimit() - 1) return 0;
        if (cluster == 0) return size == 0 ? 1 : 0;
        if (cluster == 1 || size == 0) return 0;
        return FatEntry(cluster) == 0 ? 1 : 0;
    }
    int ReadVolumeSectors(uint32_t first, uint16_t count, uint8_t* buffer) {
        for (uint32_t s = first; s < first + count; ++s) {
            if (s >= totalSectors || unreadable.count(s) != 0) return -1;
            std::memset(buffer + size_t{s - first} * bytesPerSector, static_cast<int>(s & 0xFF),
                        bytesPerSector);
        }
        return 0;
    }
    void Use(uint32_t firstCluster, uint32_t lastCluster) {
        for (uint32_t c = firstCluster; c <= lastCluster; ++c) fat[c] = 0xFFFF;
    }
};

FoundEntry FileEntry(const MemoryVolume& v, uint32_t startCluster, uint32_t size,
                     const char* name = "FILE.TXT") {
    FoundEntry e{};
    e.kind = 2;
    e.startCluster = startCluster;
    e.firstSector = v.FirstSectorOf(startCluster);
    e.size = size;
    SetFoundName(e.name, name);
    return e;
}

// The file the engine should write: these sectors, the last one cut to what the size leaves.
std::vector<uint8_t> FromSectors(const MemoryVolume& v, const std::vector<uint32_t>& sectors,
                                 uint32_t lastBytes) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < sectors.size(); ++i) {
        size_t n = i + 1 == sectors.size() ? lastBytes : v.bytesPerSector;
        bytes.insert(bytes.end(), n, static_cast<uint8_t>(sectors[i] & 0xFF));
    }
    return bytes;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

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
    std::vector<std::pair<uint32_t, uint32_t>> used;  // cluster ranges in use
    std::vector<uint32_t> unreadable;
    uint32_t startCluster;
    uint32_t size;
    int code;
    std::vector<uint32_t> sectors;  // what the file holds, in order
    uint32_t lastBytes;
};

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

TEST_P(RecoverData, WritesTheFreeSectorsFromTheStart) {
    const DataCase& c = GetParam();
    MemoryVolume v(c.bytesPerSector, c.sectorsPerCluster, c.totalSectors);
    for (auto [first, last] : c.used) v.Use(first, last);
    v.unreadable.insert(c.unreadable.begin(), c.unreadable.end());
    TempDir dir;

    EXPECT_EQ(RecoverFoundEntry(v, FileEntry(v, c.startCluster, c.size), dir.path().string()),
              c.code);
    EXPECT_EQ(ReadAll(dir / "FILE.TXT"), FromSectors(v, c.sectors, c.lastBytes));
    EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"FILE.TXT"});
}

// Data sectors are 10..29 (clusters 2..21) unless a case says otherwise.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecoverData,
    testing::Values(
        DataCase{"EmptyFileWithoutCluster", 512, 1, 30, {}, {}, 0, 0, RECOVER_DONE, {}, 0},
        DataCase{"ExactlyOneSector", 512, 1, 30, {}, {}, 2, 512, RECOVER_DONE, {10}, 512},
        DataCase{"OneSectorAndOneByte", 512, 1, 30, {}, {}, 2, 513, RECOVER_DONE, {10, 11}, 1},
        DataCase{"UsedClustersSkipped",
                 512,
                 1,
                 30,
                 {{3, 3}, {5, 6}},
                 {},
                 2,
                 1500,
                 RECOVER_DONE,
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
                 RECOVER_DONE,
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
                 RECOVER_DONE,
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
                 RECOVER_INCOMPLETE,
                 {28, 29},
                 512},
        DataCase{"ReadErrorKeepsWhatCameBefore",
                 512,
                 1,
                 30,
                 {},
                 {12},
                 2,
                 5 * 512,
                 RECOVER_READ_ERROR,
                 {10, 11},
                 512},
        DataCase{"LargeSectors",
                 4096,
                 1,
                 30,
                 {{4, 4}},
                 {},
                 2,
                 3 * 4096 - 7,
                 RECOVER_DONE,
                 {10, 11, 13},
                 4089},
        // More sectors than one read takes, a used cluster and an unreadable sector inside
        // one read: the file must still stop exactly before the unreadable sector.
        DataCase{"LongRunsStopAtTheUnreadableSector",
                 512,
                 1,
                 400,
                 {{102, 102}},
                 {250},
                 2,
                 300 * 512,
                 RECOVER_READ_ERROR,
                 Join(Range(10, 109), Range(111, 249)),
                 512},
        DataCase{"LongRunsAroundUsedClusters",
                 512,
                 1,
                 400,
                 {{102, 102}, {300, 300}},
                 {},
                 2,
                 300 * 512,
                 RECOVER_DONE,
                 Join(Join(Range(10, 109), Range(111, 307)), Range(309, 311)),
                 512}),
    CaseLabel<DataCase>);

TEST(RecoverDataArea, SectorsBelowTheDataAreaAreNeverFileData) {
    // A record whose first sector lies in the reserved area, on a volume whose lookups of
    // clusters past the end answer "free" (as FAT32's do): the data still comes from the data
    // area only.
    MemoryVolume v;
    v.beyondTheTable = 0;
    FoundEntry entry = FileEntry(v, 2, 600);
    entry.firstSector = 3;
    TempDir dir;
    EXPECT_EQ(RecoverFoundEntry(v, entry, dir.path().string()), RECOVER_DONE);
    EXPECT_EQ(ReadAll(dir / "FILE.TXT"), FromSectors(v, {10, 11}, 88));
}

// ---- Nothing is created when the entry fails before a name is chosen ----------------------

struct FreeStartCase {
    const char* label;
    uint32_t startCluster;
    uint32_t size;
};

class RecoverFreeStart : public testing::TestWithParam<FreeStartCase> {};

TEST_P(RecoverFreeStart, AnswersSpaceAllocatedAndCreatesNothing) {
    MemoryVolume v;
    v.Use(4, 4);
    TempDir dir;
    EXPECT_EQ(RecoverFoundEntry(v, FileEntry(v, GetParam().startCluster, GetParam().size),
                                dir.path().string()),
              RECOVER_SPACE_ALLOCATED);
    EXPECT_TRUE(Listing(dir.path()).empty());
}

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
    int code;
    std::string written;  // the name the data lands under
};

class RecoverName : public testing::TestWithParam<NameCase> {};

TEST_P(RecoverName, ChoosesTheNameTheDestinationTakes) {
    const NameCase& c = GetParam();
    MemoryVolume v;
    TempDir root;
    const fs::path dir = root.path() / "DIR";
    fs::create_directory(dir);
    std::set<std::string> expected;
    for (const auto& name : c.present) {
        WriteText((dir / name).string(), "old");
        expected.insert(name);
    }
    expected.insert(c.written);

    EXPECT_EQ(RecoverFoundEntry(v, FileEntry(v, 2, 600, c.entryName.c_str()), dir.string()),
              c.code);
    EXPECT_EQ(Listing(dir), expected);
    EXPECT_EQ(ReadAll((dir / c.written).string()), FromSectors(v, {10, 11}, 88));
    EXPECT_EQ(Listing(root.path()), std::set<std::string>{"DIR"});  // nothing beside DIR
}

// Longer than a file name may be on the test's file system, yet within the record's name.
const std::string kLongBase(256, 'B');
const std::string kLongExtension(256, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, RecoverName,
    testing::Values(
        NameCase{"OwnName", "Report 2024.txt", {}, RECOVER_DONE, "Report 2024.txt"},
        NameCase{"LostFirstCharacter", "?ETTER.TXT", {}, RECOVER_DONE, "_ETTER.TXT"},
        NameCase{"OnlyTheFirstQuestionMark", "??A?.TXT", {}, RECOVER_DONE, "_?A?.TXT"},
        NameCase{"RefusedBaseKeepsExtension",
                 kLongBase + ".TXT",
                 {},
                 100 + RECOVER_DONE,
                 "ZEP_0001.TXT"},
        NameCase{"RefusedExtensionKeepsBase",
                 "DATA." + kLongExtension,
                 {},
                 200 + RECOVER_DONE,
                 "DATA.ZEP"},
        NameCase{"BothRefused", "a/b.c/d", {}, 300 + RECOVER_DONE, "ZEP_0001.ZEP"},
        NameCase{"CounterPassesExistingNames",
                 kLongBase + ".TXT",
                 {"ZEP_0001.TXT", "ZEP_0002.TXT"},
                 100 + RECOVER_DONE,
                 "ZEP_0003.TXT"},
        NameCase{"ExistingDefaultExtensionSkipped",
                 "a/b.c/d",
                 {"ZEP_0001.ZEP"},
                 300 + RECOVER_DONE,
                 "ZEP_0002.ZEP"},
        // Names off the disk that would leave the directory or name it.
        NameCase{"ParentPath", "../x", {}, 200 + RECOVER_DONE, ".ZEP"},
        NameCase{"Subdirectory", "a/b", {}, 100 + RECOVER_DONE, "ZEP_0001"},
        NameCase{"SubdirectoryWithExtension", "a/b.TXT", {}, 100 + RECOVER_DONE, "ZEP_0001.TXT"},
        NameCase{"DotDot", "..", {}, 200 + RECOVER_DONE, ".ZEP"},
        NameCase{"Empty", "", {}, 100 + RECOVER_DONE, "ZEP_0001"}),
    CaseLabel<NameCase>);

TEST(RecoverNameExists, AnswersTenAndLeavesTheFileAlone) {
    MemoryVolume v;
    TempDir dir;
    WriteText(dir / "FILE.TXT", "keep me");
    EXPECT_EQ(RecoverFoundEntry(v, FileEntry(v, 2, 600), dir.path().string()), RECOVER_NAME_EXISTS);
    EXPECT_EQ(ReadAll(dir / "FILE.TXT"), (std::vector<uint8_t>{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"FILE.TXT"});
}

TEST(RecoverNameExists, PlantedLinksAreNeverFollowed) {
    MemoryVolume v;
    TempDir root;
    const fs::path dir = root.path() / "DIR";
    fs::create_directory(dir);
    WriteText((root.path() / "victim").string(), "victim");
    fs::create_symlink(root.path() / "victim", dir / "FILE.TXT");
    fs::create_symlink(root.path() / "nowhere", dir / "OTHER.TXT");

    EXPECT_EQ(RecoverFoundEntry(v, FileEntry(v, 2, 600), dir.string()), RECOVER_NAME_EXISTS);
    EXPECT_EQ(RecoverFoundEntry(v, FileEntry(v, 2, 600, "OTHER.TXT"), dir.string()),
              RECOVER_NAME_EXISTS);
    EXPECT_EQ(ReadAll((root.path() / "victim").string()),
              (std::vector<uint8_t>{'v', 'i', 'c', 't', 'i', 'm'}));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root.path() / "nowhere")));
}

TEST(RecoverNameInvalid, NoNameFitsTheOutputPath) {
    MemoryVolume v;
    TempDir root;
    // A directory whose path leaves no room for any name within the output path limit.
    fs::path dir = root.path();
    const size_t length = RECOVER_PATH_MAX - 4;
    while (dir.string().size() < length)
        dir /= std::string(std::min<size_t>(100, length - dir.string().size() - 1), 'd');
    fs::create_directories(dir);

    EXPECT_EQ(RecoverFoundEntry(v, FileEntry(v, 2, 600, "F.TXT"), dir.string()),
              RECOVER_NAME_INVALID);
    EXPECT_TRUE(Listing(dir).empty());
}

TEST(RecoverDirectory, UnwritableDirectoryAnswersEight) {
    MemoryVolume v;
    TempDir root;
    WriteText(root / "plain", "not a directory");
    for (const std::string& dir : {root / "missing", root / "plain", std::string()}) {
        EXPECT_EQ(RecoverFoundEntry(v, FileEntry(v, 2, 600), dir), RECOVER_DIR_NOT_WRITABLE) << dir;
    }
    EXPECT_EQ(Listing(root.path()), std::set<std::string>{"plain"});
}

TEST(RecoverDirectory, ExistingProbeFileStaysUntouched) {
    MemoryVolume v;
    TempDir dir;
    WriteText(dir / "~WIN#&.TMP", "someone's file");
    EXPECT_EQ(RecoverFoundEntry(v, FileEntry(v, 2, 600), dir.path().string()), RECOVER_DONE);
    std::ifstream in(dir / "~WIN#&.TMP");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "someone's file");
    EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"~WIN#&.TMP", "FILE.TXT"}));
}

TEST(RecoverDirectory, TrailingSeparatorMakesNoDifference) {
    MemoryVolume v;
    TempDir dir;
    EXPECT_EQ(RecoverFoundEntry(v, FileEntry(v, 2, 600, "A.TXT"), dir.path().string()),
              RECOVER_DONE);
    EXPECT_EQ(RecoverFoundEntry(v, FileEntry(v, 2, 600, "A.TXT"), dir.path().string() + "/"),
              RECOVER_NAME_EXISTS);
    EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"A.TXT"});
}

// ---- A destination that takes fewer bytes than it is given --------------------------------

TEST(RecoverWriteError, ShortWriteKeepsThePartialFile) {
    MemoryVolume v(512, 1, 100);
    TempDir dir;
    int code = 0;
    {
        FileSizeLimit limit(8192);
        code = RecoverFoundEntry(v, FileEntry(v, 2, 40 * 512), dir.path().string());
    }
    EXPECT_EQ(code, RECOVER_WRITE_ERROR);
    EXPECT_EQ(fs::file_size(dir / "FILE.TXT"), 8192u);
}

TEST(RecoverWriteError, FailureWhileClosingIsNoSuccess) {
    // Everything fits in the stream's buffer; only the flush at the close meets the limit.
    MemoryVolume v;
    TempDir dir;
    int code = 0;
    {
        FileSizeLimit limit(1000);
        code = RecoverFoundEntry(v, FileEntry(v, 2, 2000), dir.path().string());
    }
    EXPECT_EQ(code, RECOVER_WRITE_ERROR);
}

}  // namespace
