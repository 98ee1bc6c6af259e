#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "exfat/ExfatVolume.h"
#include "fat/Fat32Volume.h"
#include "fat/FatVolume.h"
#include "fixtures/FatImageBuilder.h"
#include "fixtures/RawEntry.h"
#include "fixtures/ScannedDrive.h"
#include "scan/EntryPaths.h"
#include "scan/LostFolderName.h"

namespace {

using Events = std::vector<std::string>;
const char* const kQuestion =
    "confirm The program will now search the free space for lost folders and files. It will "
    "take about 5 minutes.";

// A floppy whose directory LOST, with a deleted file in it, is no longer reachable: its own
// entry in the root was overwritten.
FatImageBuilder FloppyWithLostDirectory(uint32_t& lostCluster) {
    FatImageBuilder b(FatType::Fat12);
    b.AddFile("/KEEP.TXT", PatternBytes(3000));
    lostCluster = b.AddDirectory("/LOST");
    b.AddFile("/LOST/Lost photo.jpg", PatternBytes(1500, 7));
    b.DeleteTree("/LOST");
    b.WriteRawEntry("/", b.Locate("/LOST").indexInDirectory, std::array<uint8_t, 32>{});
    return b;
}

}  // namespace

TEST(CompleteScan, FindsADirectoryClusterNoLongerReachable) {
    uint32_t lost = 0;
    FatImageBuilder b = FloppyWithLostDirectory(lost);
    ScannedDrive d;
    d.doc.scanRequest.completeScan = true;
    d.Scan(b, 'A');

    const std::string name = LostFolderName(lost);
    int at = d.Find(name);
    ASSERT_GT(at, 0);
    EXPECT_EQ(d.Entries()[at - 1].level, -1);  // behind the end record of the walk
    EXPECT_EQ(d.Entries()[at].kind, KIND_DELETED_DIR);
    EXPECT_EQ(d.Entries()[at].level, 1);
    EXPECT_STREQ(d.Entries()[at + 1].name, "Lost photo.jpg");
    EXPECT_EQ(d.Entries()[at + 1].level, 2);
    EXPECT_STREQ(d.Entries()[d.Entries().GetSize() - 1].name, "scan2 dummy");
    // The walk's records count themselves; the candidate and the end record are added.
    EXPECT_EQ(d.FoundCount(), d.Entries().GetSize() - 2);
}

TEST(CompleteScan, EstimateOfTheFirstThirtiethIsAskedAndShownFirst) {
    uint32_t lost = 0;
    FatImageBuilder b = FloppyWithLostDirectory(lost);
    ScannedDrive d;
    d.doc.scanRequest.completeScan = true;
    d.clock.SetAutoAdvance(10);  // every reading lies ten seconds after the one before
    d.Scan(b, 'A');

    Events events = d.dialogs.Events();
    ASSERT_GE(events.size(), 12u);
    EXPECT_EQ(Events(events.begin(), events.begin() + 12),
              (Events{"wait.create", "wait.destroy", kQuestion, "search.create",
                      "search.range 0 30", "search.stepsize 1", "search.pos 0",
                      "search.status Searching more files...", "search.repaint", "main.repaint",
                      "search.step", "search.detail Done in about 5 minutes"}));
    EXPECT_EQ(events.back(), "search.destroy");
    EXPECT_EQ(d.dialogs.Count("search.step"), 30u);
    // At a steady pace the remaining time falls, and the text only ever shows a smaller one,
    // in words that agree with its number.
    EXPECT_EQ(
        d.dialogs.EventsStartingWith("search.detail"),
        (Events{"search.detail Done in about 5 minutes", "search.detail Done in about 4 minutes",
                "search.detail Done in about 3 minutes", "search.detail Done in about 2 minutes",
                "search.detail Done in about 1 minute",
                "search.detail Done in less than a minute"}));
}

TEST(CompleteScan, CancelKeepsWhatWasFoundAndShowsNoProgress) {
    uint32_t lost = 0;
    FatImageBuilder b = FloppyWithLostDirectory(lost);
    ScannedDrive d;
    d.doc.scanRequest.completeScan = true;
    d.dialogs.confirmAnswers = {0};
    d.Scan(b, 'A');

    EXPECT_EQ(d.dialogs.Count("search.create"), 0u);
    EXPECT_EQ(d.dialogs.Events().front(), "wait.create");
    EXPECT_STREQ(d.Entries()[d.Entries().GetSize() - 1].name, "scan2 dummy");
    // The lost directory lies near the start of the data area, inside the first thirtieth.
    EXPECT_GT(d.Find(LostFolderName(lost)), 0);
}

TEST(CompleteScan, KnownDeletedDirectoriesAreNotListedAgain) {
    FatImageOptions o;
    o.fatType = FatType::Fat12;
    o.totalSectors = 120;
    o.rootEntryCount = 16;
    FatImageBuilder b(o);
    b.AddDirectory("/OLD");
    b.AddFile("/OLD/EMPTY.TXT", "");
    uint32_t freeBytes = (b.Geometry().clusterLimit - 3) * b.ClusterSize();
    b.AddFile("/BIG.BIN", PatternBytes(freeBytes));
    b.DeleteTree("/OLD");  // its cluster is the only free one, and the walk knows it
    ScannedDrive d;
    d.doc.scanRequest.completeScan = true;
    d.Scan(b, 'A');

    // The search reads that cluster before the walk knows it, but nothing is listed twice.
    EXPECT_STREQ(d.Entries()[d.Entries().GetSize() - 1].name, "scan2 dummy");
    EXPECT_EQ(d.Entries()[d.Entries().GetSize() - 2].level, -1);
}

namespace {

class CompleteScanOf : public ::testing::TestWithParam<FatType> {};

std::string TypeName(const ::testing::TestParamInfo<FatType>& info) {
    return "Fat" + std::to_string(static_cast<int>(info.param));
}

// The paths of the found files and directories, as the command line shows them.
std::set<std::string> FoundPaths(const ScannedDrive& d) {
    const std::vector<std::string> paths = AllEntryPaths(d.Entries());
    std::set<std::string> found;
    for (int i = 1; i < d.Entries().GetSize(); ++i)
        if (IsListedRecord(d.Entries(), i)) found.insert(paths[static_cast<size_t>(i)]);
    return found;
}

size_t LostDirectoryCount(const ScannedDrive& d) {
    size_t count = 0;
    bool afterWalk = false;
    for (int i = 1; i < d.Entries().GetSize(); ++i) {
        const FoundEntry& r = d.Entries()[i];
        if (r.level == -1) afterWalk = true;
        if (afterWalk && r.kind == KIND_DELETED_DIR) ++count;
    }
    return count;
}

// What mkfs.fat leaves of a used volume: an empty FAT and an empty root, every cluster's
// contents untouched.
void QuickFormat(FatImageBuilder& b) {
    const FatGeometry& g = b.Geometry();
    for (uint32_t c = 2; c < g.clusterLimit; ++c) b.SetFatEntry(c, 0);
    if (g.fatType == FatType::Fat32) {
        b.WriteClusterData(g.rootCluster, std::vector<uint8_t>(g.bytesPerCluster, 0));
        b.SetFatEntry(g.rootCluster, b.EndOfChainMark());
    } else {
        std::fill_n(b.Image().begin() + static_cast<long>(b.SectorOffset(g.rootDirStart)),
                    size_t{g.rootDirSectors} * g.bytesPerSector, 0);
    }
}

}  // namespace

TEST_P(CompleteScanOf, FindsADirectoryClusterNoLongerReachable) {
    FatImageBuilder b(GetParam());
    b.AddFile("/KEEP.TXT", PatternBytes(3000));
    const uint32_t lost = b.AddDirectory("/LOST");
    b.AddFile("/LOST/Lost photo.jpg", PatternBytes(1500, 7));
    b.DeleteTree("/LOST");
    b.WriteRawEntry("/", b.Locate("/LOST").indexInDirectory, std::array<uint8_t, 32>{});
    ScannedDrive d;
    d.doc.scanRequest.completeScan = true;
    d.Scan(b);
    EXPECT_EQ(FoundPaths(d),
              (std::set<std::string>{"/" + LostFolderName(lost),
                                     "/" + LostFolderName(lost) + "/Lost photo.jpg"}));
    EXPECT_STREQ(d.Entries()[d.Entries().GetSize() - 1].name, "scan2 dummy");
    EXPECT_EQ(d.FoundCount(), d.Entries().GetSize() - 2);
}

// Free space full of data that is no directory: random bytes (as compressed files and photos
// look), text, and runs of bytes that pass many single-entry checks.
TEST_P(CompleteScanOf, FreeSpaceOfDataGivesNoLostDirectory) {
    FatImageBuilder b(GetParam());
    b.AddFile("/KEEP.TXT", PatternBytes(3000));
    std::mt19937 random(9);
    const std::string text =
        "Minutes of the meeting, 4 March. PRESENT    all members; the treasurer reported that "
        "the accounts for 2023 are in order.\r\n";
    for (uint32_t c = 2; c < b.Geometry().clusterLimit; ++c) {
        if (b.FatEntry(c) != 0) continue;
        std::vector<uint8_t> bytes(b.ClusterSize());
        switch (c % 3) {
            case 0:
                for (uint8_t& x : bytes) x = static_cast<uint8_t>(random());
                break;
            case 1:
                for (size_t i = 0; i < bytes.size(); ++i)
                    bytes[i] = static_cast<uint8_t>(text[i % text.size()]);
                break;
            default:
                // Entry-sized records with plausible names and dates but garbage elsewhere.
                for (size_t i = 0; i < bytes.size(); i += 32) {
                    std::copy_n("PHOTO   JPG\x20", 12, bytes.begin() + static_cast<long>(i));
                    for (size_t k = 12; k < 32; ++k) bytes[i + k] = static_cast<uint8_t>(random());
                    bytes[i + 24] = 0x21;  // a valid date
                    bytes[i + 25] = 0x50;
                }
        }
        b.WriteClusterData(c, bytes);
    }
    ScannedDrive d;
    d.doc.scanRequest.completeScan = true;
    d.Scan(b);
    EXPECT_EQ(LostDirectoryCount(d), 0u);
    EXPECT_TRUE(FoundPaths(d).empty());
}

// After a quick format the old directories lie in free clusters with live entries: their files
// are found with their long names, and each directory hangs under the one its ".." names,
// named by that directory's entry.
TEST_P(CompleteScanOf, QuickFormatBringsBackTheOldTree) {
    FatImageBuilder b(GetParam());
    const uint32_t docs = b.AddDirectory("/Documents");
    b.AddDirectory("/Documents/Letters to the bank");
    b.AddFile("/Documents/Letters to the bank/Mortgage offer.pdf", PdfLikeBytes(5000, 3));
    b.AddFile("/Documents/notes.txt", PatternBytes(700, 4));
    QuickFormat(b);
    ScannedDrive d;
    d.doc.scanRequest.completeScan = true;
    d.Scan(b);
    const std::string top = "/" + LostFolderName(docs);
    EXPECT_EQ(FoundPaths(d),
              (std::set<std::string>{top, top + "/notes.txt", top + "/Letters to the bank",
                                     top + "/Letters to the bank/Mortgage offer.pdf"}));
    const int pdf = d.Find("Mortgage offer.pdf");
    ASSERT_GT(pdf, 0);
    EXPECT_EQ(d.Entries()[pdf].kind, KIND_FILE);
    EXPECT_EQ(d.Entries()[pdf].startCluster,
              b.StartCluster("/Documents/Letters to the bank/Mortgage offer.pdf"));
    EXPECT_EQ(d.Entries()[pdf].rating, RATING_GOOD);
    EXPECT_EQ(d.doc.Scanned()->deletedFileCount, 2u);
}

// A deleted directory whose own entry in a deleted directory was overwritten: found by the
// complete scan, it hangs under the deleted directory the walk found, not at the top.
TEST_P(CompleteScanOf, LostDirectoryHangsUnderTheKnownDirectoryItsDotDotNames) {
    FatImageBuilder b(GetParam());
    b.AddDirectory("/Old");
    b.AddFile("/Old/kept in old.txt", PatternBytes(600, 5));
    const uint32_t inner = b.AddDirectory("/Old/Inner");
    b.AddFile("/Old/Inner/deep file.txt", PatternBytes(900, 6));
    const size_t at = b.Locate("/Old/Inner").indexInDirectory;
    std::vector<size_t> offsets;
    for (size_t k = 0; k <= b.SlotCount("/Old/Inner"); ++k)
        offsets.push_back(b.LocateIndex("/Old", at - k).imageOffset);
    b.DeleteTree("/Old");
    // The entry of Inner is lost under another deleted file's entry, as a driver reusing the
    // place would leave it.
    for (size_t offset : offsets) {
        const auto replaced = MakeRawEntry(
            "\xE5"
            "EPLACEDTXT",
            0x20, 0, 0, 0x5021);
        std::copy(replaced.begin(), replaced.end(), b.Image().data() + offset);
    }
    ScannedDrive without;
    without.Scan(b);
    ScannedDrive d;
    d.doc.scanRequest.completeScan = true;
    d.Scan(b);
    const std::set<std::string> paths = FoundPaths(d);
    EXPECT_EQ(paths.count("/Old/" + LostFolderName(inner) + "/deep file.txt"), 1u)
        << ::testing::PrintToString(paths);
    EXPECT_EQ(LostDirectoryCount(d), 0u);
    // Everything the standard scan found is still there.
    for (const std::string& p : FoundPaths(without)) EXPECT_EQ(paths.count(p), 1u) << p;
}

// A live directory without deleted files is pruned from the walk's list; a lost directory whose
// ".." names it brings it back.
TEST_P(CompleteScanOf, LostDirectoryBringsBackTheLiveDirectoryItBelongsIn) {
    FatImageBuilder b(GetParam());
    b.AddDirectory("/Docs");
    b.AddFile("/Docs/live.txt", PatternBytes(400, 2));
    const uint32_t old = b.AddDirectory("/Docs/Old");
    b.AddFile("/Docs/Old/gone.txt", PatternBytes(800, 3));
    b.DeleteTree("/Docs/Old");
    b.WriteRawEntry("/Docs", b.Locate("/Docs/Old").indexInDirectory, std::array<uint8_t, 32>{});
    ScannedDrive d;
    d.doc.scanRequest.completeScan = true;
    d.Scan(b);
    const std::string lost = "/Docs/" + LostFolderName(old);
    EXPECT_EQ(FoundPaths(d), (std::set<std::string>{"/Docs", lost, lost + "/gone.txt"}));
    EXPECT_EQ(d.Entries()[d.Find("Docs")].kind, KIND_DIR);
}

// A lost directory's subdirectory takes its name from its entry there: one record, not two.
TEST_P(CompleteScanOf, LostSubdirectoryIsNamedByItsEntry) {
    FatImageBuilder b(GetParam());
    const uint32_t outer = b.AddDirectory("/Outer");
    b.AddDirectory("/Outer/Holiday photos");
    b.AddFile("/Outer/Holiday photos/beach.jpg", PatternBytes(2500, 8));
    b.DeleteTree("/Outer");
    b.WriteRawEntry("/", b.Locate("/Outer").indexInDirectory, std::array<uint8_t, 32>{});
    ScannedDrive d;
    d.doc.scanRequest.completeScan = true;
    d.Scan(b);
    const std::string top = "/" + LostFolderName(outer);
    EXPECT_EQ(FoundPaths(d), (std::set<std::string>{top, top + "/Holiday photos",
                                                    top + "/Holiday photos/beach.jpg"}));
}

// A deleted directory of several clusters: the walk alone reads its first cluster; with the
// complete scan the later ones are found, right after it or, when another free cluster lies
// between, by a long name running across the boundary.
TEST_P(CompleteScanOf, DeletedDirectoryLongerThanOneClusterIsReadWhole) {
    for (bool apart : {false, true}) {
        FatImageBuilder b(GetParam());
        b.AddDirectory("/Big");
        const size_t perCluster = b.ClusterSize() / 32;
        ASSERT_EQ((perCluster - 4) % 3, 0u);  // a two-slot name runs across the boundary
        const size_t files = (perCluster - 4) / 3 + 1 + 5;
        std::vector<std::string> names;
        for (size_t k = 0; k < files; ++k) {
            names.push_back("document number " + std::to_string(100 + k) + ".txt");
            if (apart && k == (perCluster - 4) / 3)
                b.AddFile("/spacer.bin",
                          PatternBytes(b.ClusterSize(), 2));  // takes the next cluster
            b.AddFile("/Big/" + names.back(), PatternBytes(300, static_cast<uint8_t>(k)));
        }
        ASSERT_EQ(b.Clusters("/Big").size(), 2u);
        if (apart) b.DeleteFile("/spacer.bin");
        b.DeleteTree("/Big");
        ScannedDrive without;
        without.Scan(b);
        ScannedDrive d;
        d.doc.scanRequest.completeScan = true;
        d.Scan(b);
        std::set<std::string> expected{"/Big"};
        for (const std::string& n : names) expected.insert("/Big/" + n);
        std::set<std::string> found = FoundPaths(d);
        found.erase("/spacer.bin");
        EXPECT_EQ(found, expected) << apart;
        EXPECT_LT(FoundPaths(without).size(), expected.size()) << apart;
        EXPECT_EQ(LostDirectoryCount(d), 0u) << apart;
    }
}

INSTANTIATE_TEST_SUITE_P(Types, CompleteScanOf,
                         ::testing::Values(FatType::Fat12, FatType::Fat16, FatType::Fat32),
                         TypeName);

namespace {

struct CarvingCancel {
    const char* name;
    std::deque<int> confirmAnswers;
    std::vector<std::optional<size_t>> stopSearchWindowsAfter;
    std::vector<size_t> carved;  // which of the three PNGs
    bool stopped;
};

void PrintTo(const CarvingCancel& c, std::ostream* os) {
    *os << c.name;
}

class CompleteScanCarving : public ::testing::TestWithParam<CarvingCancel> {};

// A PNG as small as its structure allows: signature, header, end.
std::vector<uint8_t> TinyPng() {
    const std::string signature = "\x89PNG\r\n\x1a\n";
    std::vector<uint8_t> png(signature.begin(), signature.end());
    const std::vector<uint8_t> header = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    png.insert(png.end(), header.begin(), header.end());
    png.insert(png.end(), 13 + 4, 1);
    const std::vector<uint8_t> end = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 2, 2, 2, 2};
    png.insert(png.end(), end.begin(), end.end());
    return png;
}

}  // namespace

// Cancel, in the search of the free space or in the carving after it, keeps what was found:
// the lost directory, and the files carved before it; the search is marked stopped.
TEST_P(CompleteScanCarving, CancelKeepsWhatWasCarved) {
    uint32_t lost = 0;
    FatImageBuilder b = FloppyWithLostDirectory(lost);
    const uint32_t limit = b.Geometry().clusterLimit;
    // The first lies inside the search's first thirtieth, the others near its end.
    const std::array<uint32_t, 3> pngs = {40, limit - 50, limit - 30};
    for (const uint32_t cluster : pngs) b.WriteClusterData(cluster, TinyPng());
    ScannedDrive d;
    d.doc.scanRequest.completeScan = true;
    d.dialogs.confirmAnswers = GetParam().confirmAnswers;
    d.dialogs.stopSearchWindowsAfter = GetParam().stopSearchWindowsAfter;
    d.Scan(b, 'A');

    EXPECT_GT(d.Find(LostFolderName(lost)), 0);
    EXPECT_GT(d.Find("Lost photo.jpg"), 0);
    std::vector<size_t> carved;
    for (size_t k = 0; k < pngs.size(); ++k)
        if (d.Find("file_" + std::to_string(pngs[k]) + ".png") > 0) carved.push_back(k);
    EXPECT_EQ(carved, GetParam().carved);
    EXPECT_EQ(d.doc.Scanned()->searchStopped, GetParam().stopped);
    // The carving's window counts what it found by type.
    const Events details = d.dialogs.EventsStartingWith("search.detail Found");
    ASSERT_FALSE(details.empty());
    EXPECT_EQ(details.back(), "search.detail Found " + std::to_string(carved.size()) + " PNG");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompleteScanCarving,
    ::testing::Values(CarvingCancel{"NothingCancelled", {}, {}, {0, 1, 2}, false},
                      CarvingCancel{"CancelInTheCarving", {}, {std::nullopt, 1}, {0}, true},
                      CarvingCancel{"CancelAtTheSearchsQuestion", {0}, {}, {0}, true}),
    [](const ::testing::TestParamInfo<CarvingCancel>& c) { return std::string(c.param.name); });
