#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/Document.h"
#include "fat/Fat32Volume.h"
#include "fat/FatVolume.h"
#include "fixtures/ExfatImageBuilder.h"
#include "fixtures/FatImageBuilder.h"
#include "fixtures/FileBytes.h"
#include "fixtures/RawEntry.h"
#include "fixtures/ScannedDrive.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolProcess.h"
#include "scan/DirectoryWalk.h"
#include "scan/EntryChecks.h"

namespace {

using Outline = std::vector<std::string>;

// A raw entry dated 2024-05-17 12:34:56 unless told otherwise.
std::array<uint8_t, 32> RawEntry(const std::string& name11, uint8_t attributes, uint32_t start,
                                 uint32_t size, uint16_t date = 0x58B1, uint16_t time = 0x645C) {
    // The date packs years since 1980, month and day in 7, 4 and 5 bits: 0x58B1 is 44, 5 and 17.
    // The time packs hour, minute and two-second units in 5, 6 and 5 bits: 0x645C is 12, 34 and
    // 28.
    return MakeRawEntry(name11, attributes, start, size, date, time);
}

// 0xE5 as first byte marks an entry as deleted and replaces the first letter, so this one is
// listed as ?EADME.TXT. The literal is split because E, A and D are hex digits and would be read
// as part of the escape.
const std::string kDeletedReadme =
    "\xE5"
    "EADME  TXT";

FatImageOptions SmallClusters(FatType type) {
    FatImageOptions o;
    o.fatType = type;
    o.sectorsPerCluster = 1;  // 16 entries a cluster: directories span clusters early
    return o;
}

}  // namespace

TEST(DirectoryWalk, DeletedFileInTheRootKeepsItsLongNameSizeAndCluster) {
    FatImageBuilder b(FatType::Fat16);
    uint32_t start = b.AddFile("/Report 2024.txt", PatternBytes(5000));
    b.DeleteFile("/Report 2024.txt");
    ScannedDrive d;
    d.Scan(b);

    EXPECT_EQ(d.Outline(), (Outline{"0 drive", "1 Report 2024.txt", "-1 last D", "-2 scan2 d"}));
    const FoundEntry& f = d.Entries()[1];
    EXPECT_EQ(f.kind, KIND_FILE);
    EXPECT_EQ(f.size, 5000u);
    EXPECT_EQ(f.startCluster, start);
    EXPECT_EQ(f.firstSector, b.ClusterFirstSector(start));
    EXPECT_EQ(f.rating, RATING_GOOD);
    EXPECT_EQ(f.inRootRegion, 1);
    EXPECT_EQ(d.Entries()[0].kind, KIND_DIR);
    EXPECT_EQ(d.Entries()[0].holdsFound, 1);
    EXPECT_EQ(d.FoundCount(), 2);  // the file and the end record of the complete scan
    EXPECT_EQ(d.doc.Scanned()->deletedFileCount, 1u);
    EXPECT_TRUE(d.messages.messages.empty());
}

TEST(DirectoryWalk, VolumeWithoutDeletedEntries) {
    FatImageBuilder b(FatType::Fat12);
    b.AddDirectory("/LIVE");
    b.AddFile("/LIVE/KEEP.TXT", "still here");
    ScannedDrive d;
    d.Scan(b, 'A');
    EXPECT_EQ(d.Outline(), (Outline{"0 drive", "-1 last D", "-2 scan2 d"}));
    EXPECT_EQ(d.Entries()[0].kind, KIND_BLANK);
    EXPECT_EQ(d.FoundCount(), 1);
}

TEST(DirectoryWalk, EndOfDirectoryCountdownExaminesNineEntriesMore) {
    for (size_t behind : {9u, 10u}) {
        FatImageBuilder b(FatType::Fat16);
        // Entry 0 is the first end-of-directory entry; the deleted file lies `behind` after it.
        b.WriteRawEntry("/", behind, RawEntry(kDeletedReadme, 0x20, 0, 0));
        ScannedDrive d;
        d.Scan(b);
        // Entry 0 starts the countdown and entries 1 to 9 are still examined, so a deleted file at
        // 9 is found and one at 10 is not.
        EXPECT_EQ(d.Find("?EADME.TXT") > 0, behind == 9) << behind;
    }
}

// Attribute 0x08 is a volume label and 0x0F a slot of a long name. Each is tried live and deleted;
// without a short entry behind them, the slots name no file.
TEST(DirectoryWalk, LabelsAndSlotsStoreNothing) {
    FatImageBuilder b(FatType::Fat16);
    b.WriteRawEntry("/", 0, RawEntry("MYDISK     ", 0x08, 0, 0));
    b.WriteRawEntry("/", 1,
                    RawEntry("\xE5"
                             "LDLABEL   ",
                             0x08, 0, 0));
    std::array<uint8_t, 32> slot{};
    slot[0] = 0xE5;
    slot[1] = 'a';
    slot[11] = 0x0F;
    b.WriteRawEntry("/", 2, slot);
    slot[0] = 0x41;
    b.WriteRawEntry("/", 3, slot);
    ScannedDrive d;
    d.Scan(b);
    EXPECT_EQ(d.Outline(), (Outline{"0 drive", "-1 last D", "-2 scan2 d"}));
}

// Deletion clears the FAT chain, so nothing tells where the second cluster lies: F15 is entry 16,
// the first one lost.
TEST(DirectoryWalk, DeletedDirectoryIsReadFromItsFirstClusterOnly) {
    FatImageBuilder b(SmallClusters(FatType::Fat16));
    b.AddDirectory("/OLD");
    for (int i = 1; i <= 20; ++i)
        b.AddFile("/OLD/F" + std::to_string(i) + ".TXT",
                  PatternBytes(100, static_cast<uint8_t>(i)));
    b.DeleteTree("/OLD");
    ScannedDrive d;
    d.Scan(b);
    // 16 entries fit one cluster: ".", ".." and the first fourteen files.
    EXPECT_EQ(d.Entries()[1].kind, KIND_DELETED_DIR);
    EXPECT_STREQ(d.Entries()[1].name, "?LD");
    EXPECT_GT(d.Find("?14.TXT"), 0);
    EXPECT_EQ(d.Find("?15.TXT"), -1);
    EXPECT_EQ(d.Entries()[d.Find("?1.TXT")].level, 2);
    EXPECT_EQ(d.Entries()[d.Find("?1.TXT")].inDeletedDir, 1);
}

TEST(DirectoryWalk, DeletedDirectoryWhoseClusterIsInUseIsNotRead) {
    FatImageBuilder b(FatType::Fat16);
    b.AddDirectory("/OLD");
    b.AddFile("/OLD/A.TXT", "a");
    b.DeleteTree("/OLD");
    // Deleting has freed the cluster; a nonzero FAT entry makes it look used again. The directory
    // is then left out of the list too, not only its contents.
    b.SetFatEntry(b.StartCluster("/OLD"), b.EndOfChainMark());  // taken by a new file
    ScannedDrive d;
    d.Scan(b);
    EXPECT_EQ(d.Outline(), (Outline{"0 drive", "-1 last D", "-2 scan2 d"}));
}

// Only the entry of PHOTOS is marked deleted. The photo below it still has a live entry and is
// found because its directory is gone; SUB, with its live file, is not listed.
TEST(DirectoryWalk, FilesOfADeletedDirectoryAreFoundAsFiles) {
    FatImageBuilder b(FatType::Fat16);
    b.AddDirectory("/PHOTOS");
    b.AddFile("/PHOTOS/Wedding 001.jpg", PatternBytes(9000));
    b.AddDirectory("/PHOTOS/SUB");
    b.AddFile("/PHOTOS/SUB/X.TXT", "x");
    b.DeleteDirectoryEntryOnly("/PHOTOS");
    ScannedDrive d;
    d.Scan(b);
    EXPECT_EQ(d.Outline(),
              (Outline{"0 drive", "1 ?HOTOS", "2 Wedding 001.jpg", "-1 last D", "-2 scan2 d"}));
    EXPECT_EQ(d.Entries()[2].kind, KIND_FILE);
    EXPECT_EQ(d.Entries()[1].kind, KIND_DELETED_DIR);  // keeps its kind with files below
}

TEST(DirectoryWalk, LiveDirectoriesLeadToDeletedFilesAndEmptyBranchesArePruned) {
    FatImageBuilder b(FatType::Fat32);
    b.AddDirectory("/DOCS");
    b.AddDirectory("/DOCS/2024");
    b.AddFile("/DOCS/2024/Thesis final.docx", PatternBytes(3000));
    b.AddDirectory("/EMPTY");
    b.AddDirectory("/EMPTY/DEEPER");
    b.AddFile("/EMPTY/DEEPER/LIVE.TXT", "live");
    b.DeleteFile("/DOCS/2024/Thesis final.docx");
    ScannedDrive d;
    d.Scan(b);
    ASSERT_EQ(d.doc.FatType(), 32);
    EXPECT_EQ(d.Outline(), (Outline{"0 drive", "1 DOCS", "2 2024", "3 Thesis final.docx",
                                    "-1 last D", "-2 scan2 d"}));
    EXPECT_EQ(d.Entries()[1].kind, KIND_DIR);
    EXPECT_EQ(d.Entries()[1].holdsFound, 1);
    EXPECT_EQ(d.Entries()[3].dirStartCluster, b.StartCluster("/DOCS/2024"));
}

// Each target would lead the walk back into a directory it is already in, and it would go round in
// circles. FAT32 is needed for the last one, since a FAT16 root has no cluster number.
TEST(DirectoryWalk, SubdirectoryPointingBackUpTheTreeIsNotWalked) {
    for (const char* target : {"/A", "/A/B", "/"}) {
        FatImageBuilder b(FatType::Fat32);
        b.AddDirectory("/A");
        b.AddDirectory("/A/B");
        b.AddFile("/A/B/GONE.TXT", "gone");
        b.DeleteFile("/A/B/GONE.TXT");
        // A live entry in /A/B whose cluster is that of an ancestor, itself or the root.
        uint32_t cluster =
            std::string(target) == "/" ? b.Geometry().rootCluster : b.StartCluster(target);
        // Attribute 0x10 makes the entry a directory. Only this entry is skipped, so GONE.TXT
        // beside it must still be found.
        b.WriteRawEntry("/A/B", 5, RawEntry("LOOP       ", 0x10, cluster, 0));
        ScannedDrive d;
        d.Scan(b);
        EXPECT_EQ(d.Find("LOOP"), -1) << target;
        EXPECT_GT(d.Find("?ONE.TXT"), 0) << target;
    }
}

// A date no driver writes: 2020, month 13, day 1.
constexpr uint16_t kMonth13 = (40 << 9) | (13 << 5) | 1;

TEST(DirectoryWalk, HalfRuleGivesUpADirectoryOfImplausibleEntries) {
    // Cluster 1 of /SUB: ".", "..", a deleted file and `bad` entries with a date of month 13
    // (a date of 0 is sound: "not recorded").
    for (int bad : {1, 2}) {
        FatImageBuilder b(SmallClusters(FatType::Fat16));
        b.AddDirectory("/SUB");
        b.WriteRawEntry("/SUB", 2, RawEntry(kDeletedReadme, 0x20, 0, 0));
        for (int i = 0; i < bad; ++i)
            b.WriteRawEntry("/SUB", 3 + i,
                            RawEntry("\xE5"
                                     "UNK" +
                                         std::to_string(i) + "   BIN",
                                     0x20, 0, 0, kMonth13));
        ScannedDrive d;
        d.Scan(b);
        EXPECT_EQ(d.Find("?EADME.TXT") > 0, bad == 1) << bad;
    }
}

// Dates as drivers write them are sound, but the walk's half rule and the complete scan's
// classifier stay as strict as ever for bytes that never were entries: a deleted directory
// whose clusters now hold random, compressed or text bytes gives nothing, nor do free
// clusters full of them (a whole gzip file there is carved as the file it is).
TEST(DirectoryWalk, ClustersOfRandomCompressedOrTextBytesHoldNoEntries) {
    TempDir dir;
    std::string text;
    for (int i = 0; text.size() < 64 * 1024; ++i)
        text += "Minutes of meeting " + std::to_string(i) + ": the budget was agreed, " +
                std::to_string(i * 37 % 1000) + " items remain open.\n";
    std::ofstream(dir / "minutes.txt") << text;
    RunToolOrFail({"gzip", "-k", "-9", dir / "minutes.txt"});
    const std::vector<uint8_t> compressed = ReadFileBytes(dir / "minutes.txt.gz");
    std::mt19937 random(21);
    std::vector<uint8_t> noise(64 * 1024);
    for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
    for (const auto& [what, bytes] : std::vector<std::pair<std::string, std::vector<uint8_t>>>{
             {"random", noise},
             {"compressed", compressed},
             {"text", std::vector<uint8_t>(text.begin(), text.end())}}) {
        FatImageBuilder b(SmallClusters(FatType::Fat16));
        b.AddDirectory("/OLD");
        b.AddFile("/OLD/A.TXT", Bytes("gone"));
        const uint32_t old = b.StartCluster("/OLD");
        b.DeleteTree("/OLD");
        // The directory's cluster and the free ones after it hold the bytes now.
        const size_t from = b.ClusterOffset(old);
        const size_t length = std::min(bytes.size(), b.Image().size() - from);
        std::copy_n(bytes.begin(), length, b.Image().begin() + static_cast<std::ptrdiff_t>(from));
        ScannedDrive d;
        d.doc.scanRequest.completeScan = true;
        d.Scan(b);
        const FoundEntryArray& entries = d.Entries();
        // The gzip file itself is a file, found by its contents; nothing else is.
        for (int i = 1; i < entries.GetSize(); ++i) {
            if (entries[i].kind != KIND_FILE) continue;
            const bool theGzipFile = what == "compressed" &&
                                     entries[i].startGuess == START_CARVED &&
                                     entries[i].startCluster == old;
            EXPECT_TRUE(theGzipFile) << what << ": " << entries[i].name;
        }
    }
}

TEST(DirectoryWalk, HalfRuleCountsAcrossClusters) {
    for (bool badInSecond : {false, true}) {
        FatImageBuilder b(SmallClusters(FatType::Fat16));
        b.AddDirectory("/SUB");
        b.WriteRawEntry("/SUB", 2, RawEntry(kDeletedReadme, 0x20, 0, 0));
        b.WriteRawEntry("/SUB", 3,
                        RawEntry("\xE5"
                                 "UNK1   BIN",
                                 0x20, 0, 0, kMonth13));
        for (size_t i = 4; i < 16; ++i)
            b.WriteRawEntry("/SUB", i,
                            RawEntry("\xE5"
                                     "FILL" +
                                         std::to_string(i % 10) + "  TXT",
                                     0x20, 0, 0));
        // Second cluster: four entries, one of them implausible or not.
        for (size_t i = 16; i < 20; ++i)
            b.WriteRawEntry("/SUB", i,
                            RawEntry("\xE5"
                                     "SECOND" +
                                         std::to_string(i % 10) + "TXT",
                                     0x20, 0, 0, badInSecond && i == 16 ? kMonth13 : 0x58B1));
        ScannedDrive d;
        d.Scan(b);
        EXPECT_EQ(d.Find("?EADME.TXT") > 0, !badInSecond) << badInSecond;
    }
}

// The window appears only when the root holds more than one directory; its range is their number,
// and each takes one step.
TEST(DirectoryWalk, ProgressWindowCountsTheRootsDirectories) {
    for (int dirs : {1, 2}) {
        FatImageBuilder b(FatType::Fat16);
        for (int i = 0; i < dirs; ++i) {
            std::string dir = "/D" + std::to_string(i);
            b.AddDirectory(dir);
            b.AddFile(dir + "/X.TXT", "x");
            b.DeleteFile(dir + "/X.TXT");
        }
        ScannedDrive d;
        d.Scan(b);
        std::vector<std::string> expected;
        if (dirs == 2)
            expected = {"scan.create",
                        "scan.range 0 2",
                        "scan.stepsize 1",
                        "scan.pos 0",
                        "scan.status Searching deleted files...",
                        "scan.step",
                        "scan.step",
                        "scan.destroy"};
        EXPECT_EQ(d.dialogs.EventsStartingWith("scan."), expected) << dirs;
    }
}

TEST(DirectoryWalk, UnreadableRootLeavesNoEndRecord) {
    FatImageBuilder b(FatType::Fat16);
    std::vector<uint8_t> image = b.Image();
    // The boot sector and the FAT lie before this point and stay whole, so the volume opens and
    // only reading the root fails.
    image.resize(b.SectorOffset(b.Geometry().rootDirStart) + 100);  // the root region is cut off
    ScannedDrive d;
    d.Scan(image);
    EXPECT_EQ(d.Outline(), (Outline{"0 drive", "-2 scan2 d"}));
}

TEST(DirectoryWalk, SingleClusterModeResults) {
    FatImageBuilder b(FatType::Fat16);
    b.AddDirectory("/KEEP");
    uint32_t gone = b.AddFile("/KEEP/GONE.TXT", PatternBytes(100));
    b.AddFile("/KEEP/TAKEN.TXT", PatternBytes(100));
    b.DeleteFile("/KEEP/GONE.TXT");
    b.DeleteFile("/KEEP/TAKEN.TXT");
    ScannedDrive d;
    d.Scan(b);
    FatVolume& v = *d.doc.VolumeAs<FatVolume>();
    ScanState& scan = *d.doc.Scanned();
    ASSERT_EQ(scan.standardScanDone, 1);

    auto candidate = [&](uint32_t cluster) {
        FoundEntry c = scan.blankEntry;
        c.level = 1;
        c.kind = KIND_DELETED_DIR;
        c.attributes = 0x10;
        c.startCluster = cluster;
        c.firstSector = b.ClusterFirstSector(cluster);
        scan.entries.Add(c);
        return scan.entries.GetSize() - 1;
    };
    EXPECT_EQ(ScanDirectory(v, scan, candidate(b.StartCluster("/KEEP")), 1), 42);
    // The same directory once the first file's cluster is taken: nothing passes.
    v.fatTable[gone] = 0xFFFF;
    v.fatTable[b.StartCluster("/KEEP/TAKEN.TXT")] = 0xFFFF;
    EXPECT_EQ(ScanDirectory(v, scan, candidate(b.StartCluster("/KEEP")), 1), 43);
}

TEST(DirectoryWalk, ConflictsWithAncestorsNamesTheTreeAboveADirectory) {
    FatImageBuilder b(FatType::Fat32);
    b.AddDirectory("/A");
    b.AddDirectory("/A/B");
    b.AddFile("/A/B/GONE.TXT", "gone");
    uint32_t unrelated = b.AddFile("/OTHER.TXT", "live");
    b.DeleteFile("/A/B/GONE.TXT");
    ScannedDrive d;
    d.Scan(b);
    Fat32Volume& v = *d.doc.VolumeAs<Fat32Volume>();
    const ScanState& scan = *d.doc.Scanned();
    const int dirB = d.Find("B");
    ASSERT_GT(dirB, 0);
    EXPECT_TRUE(WalkConflictsWithAncestors(v, scan, b.StartCluster("/A/B"), dirB));  // itself
    EXPECT_TRUE(WalkConflictsWithAncestors(v, scan, b.StartCluster("/A"), dirB));
    EXPECT_TRUE(WalkConflictsWithAncestors(v, scan, b.Geometry().rootCluster, dirB));
    EXPECT_TRUE(WalkConflictsWithAncestors(v, scan, v.clusterLimit, dirB));
    EXPECT_FALSE(WalkConflictsWithAncestors(v, scan, unrelated, dirB));
    EXPECT_FALSE(
        WalkConflictsWithAncestors(v, scan, b.StartCluster("/A"), 0));  // nothing above the root
}

namespace {

struct WalkStopCase {
    const char* label;
    int kind;                    // 16, 32 or the exFAT type
    size_t questionsBeforeStop;  // what the user let the walk read before pressing Cancel
    std::vector<std::string> found;
    bool stopped;
};

// gtest prints a parameter through this function; otherwise a failure would show its raw bytes.
void PrintTo(const WalkStopCase& c, std::ostream* os) {
    *os << c.label;
}

// A deleted file in the root and one in each of three folders of the root.
std::vector<uint8_t> ThreeFolderImage(int kind) {
    const std::vector<std::string> files = {"/Gone.txt", "/D0/Gone 0.txt", "/D1/Gone 1.txt",
                                            "/D2/Gone 2.txt"};
    if (kind == EXFAT_FAT_TYPE) {
        ExfatImageBuilder b;
        for (const char* folder : {"/D0", "/D1", "/D2"}) b.AddDirectory(folder);
        // All files are added before the first is deleted, so none can be given the clusters of a
        // deleted one.
        for (const std::string& file : files) b.AddFile(file, PatternBytes(100));
        for (const std::string& file : files) b.Delete(file);
        return b.Image();
    }
    FatImageBuilder b(kind == 32 ? FatType::Fat32 : FatType::Fat16);
    for (const char* folder : {"/D0", "/D1", "/D2"}) b.AddDirectory(folder);
    for (const std::string& file : files) b.AddFile(file, PatternBytes(100));
    for (const std::string& file : files) b.DeleteFile(file);
    return b.Image();
}

class WalkStop : public ::testing::TestWithParam<WalkStopCase> {};

}  // namespace

// Cancel in the walk's window: the folders not yet read stay unread, what was found stays,
// and the volume says it was stopped; a Cancel that comes after the last folder changes
// nothing.
TEST_P(WalkStop, WhatWasFoundStaysAndTheVolumeSaysItWasStopped) {
    ScannedDrive d;
    d.dialogs.stopWalkAfter = GetParam().questionsBeforeStop;
    d.Scan(ThreeFolderImage(GetParam().kind));
    std::vector<std::string> found;
    for (int i = 1; i < d.Entries().GetSize(); ++i)
        if (d.Entries()[i].kind == KIND_FILE) found.emplace_back(d.Entries()[i].name);
    EXPECT_EQ(found, GetParam().found);
    EXPECT_EQ(d.doc.Scanned()->walkProgress.Stopped(), GetParam().stopped);
    // The list stays whole: every folder left holds a found file, and the end records follow.
    const Outline outline = d.Outline();
    EXPECT_EQ(std::vector<std::string>(outline.end() - 2, outline.end()),
              (Outline{"-1 last D", "-2 scan2 d"}));
    EXPECT_EQ(d.dialogs.Events().back(), "scan.destroy");
    EXPECT_TRUE(d.messages.messages.empty());
}

// Three folders mean three questions. With 3 allowed, no question is left to answer with Cancel,
// so the list is complete and the walk does not count as stopped.
INSTANTIATE_TEST_SUITE_P(
    Kinds, WalkStop,
    ::testing::Values(
        WalkStopCase{"Fat16BeforeTheFirstFolder", 16, 0, {"Gone.txt"}, true},
        WalkStopCase{"Fat16AfterOneFolder", 16, 1, {"Gone 0.txt", "Gone.txt"}, true},
        WalkStopCase{"Fat16AfterTheLastFolder",
                     16,
                     3,
                     {"Gone 0.txt", "Gone 1.txt", "Gone 2.txt", "Gone.txt"},
                     false},
        WalkStopCase{"Fat32AfterTwoFolders", 32, 2, {"Gone 0.txt", "Gone 1.txt", "Gone.txt"}, true},
        WalkStopCase{"ExfatBeforeTheFirstFolder", EXFAT_FAT_TYPE, 0, {"Gone.txt"}, true},
        WalkStopCase{"ExfatAfterOneFolder", EXFAT_FAT_TYPE, 1, {"Gone 0.txt", "Gone.txt"}, true}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

// With the complete scan on, a stopped walk reads no lost directory: the user asked the scan
// to end, and on FAT the deleted folder inside the folder it did not read would pass for
// lost.
TEST(WalkStop, TheCompleteScanEndsWithTheWalk) {
    for (const int kind : {16, EXFAT_FAT_TYPE}) {
        ScannedDrive d;
        d.doc.scanRequest.completeScan = true;
        d.dialogs.stopWalkAfter = 0;
        if (kind == EXFAT_FAT_TYPE) {
            ExfatImageBuilder b;
            for (const char* folder : {"/D0", "/D1", "/D1/Old"}) b.AddDirectory(folder);
            b.AddFile("/D1/Old/Lost.txt", PatternBytes(100));
            b.Delete("/D1/Old");
            d.Scan(b.Image());
        } else {
            FatImageBuilder b(FatType::Fat16);
            for (const char* folder : {"/D0", "/D1", "/D1/Old"}) b.AddDirectory(folder);
            b.AddFile("/D1/Old/Lost.txt", PatternBytes(100));
            b.DeleteTree("/D1/Old");
            d.Scan(b);
        }
        EXPECT_EQ(d.Outline(), (Outline{"0 drive", "-1 last D", "-2 scan2 dummy"})) << kind;
    }
}
