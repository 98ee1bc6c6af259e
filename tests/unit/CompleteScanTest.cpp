#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "fixtures/ScannedDrive.h"
#include "volume/Fat32Volume.h"
#include "volume/FatVolume.h"

namespace {

using Events = std::vector<std::string>;
const char* const kQuestion =
    "confirm The program will now search for more files. The scan will take about 6 minutes";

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
    d.doc.m_bCompleteScan = true;
    d.Scan(b, 'A');

    const std::string name = std::to_string(lost);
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
    d.doc.m_bCompleteScan = true;
    d.clock.SetAutoAdvance(10);  // every reading lies ten seconds after the one before
    d.Scan(b, 'A');

    Events events = d.dialogs.Events();
    ASSERT_GE(events.size(), 12u);
    EXPECT_EQ(Events(events.begin(), events.begin() + 12),
              (Events{"wait.create", "wait.destroy", kQuestion, "search.create",
                      "search.range 0 30", "search.stepsize 1", "search.pos 0",
                      "search.status Searching more files...", "search.repaint", "main.repaint",
                      "search.step", "search.detail Scan complete in 6 minutes"}));
    EXPECT_EQ(events.back(), "search.destroy");
    EXPECT_EQ(d.dialogs.Count("search.step"), 30u);
    // At a steady pace the remaining time falls, and the text only ever shows a smaller one.
    Events details;
    for (int minutes = 6; minutes >= 1; --minutes)
        details.push_back("search.detail Scan complete in " + std::to_string(minutes) + " minutes");
    EXPECT_EQ(d.dialogs.EventsStartingWith("search.detail"), details);
}

TEST(CompleteScan, CancelKeepsWhatWasFoundAndShowsNoProgress) {
    uint32_t lost = 0;
    FatImageBuilder b = FloppyWithLostDirectory(lost);
    ScannedDrive d;
    d.doc.m_bCompleteScan = true;
    d.dialogs.confirmAnswers = {0};
    d.Scan(b, 'A');

    EXPECT_EQ(d.dialogs.Count("search.create"), 0u);
    EXPECT_EQ(d.dialogs.Events().front(), "wait.create");
    EXPECT_STREQ(d.Entries()[d.Entries().GetSize() - 1].name, "scan2 dummy");
    // The lost directory lies near the start of the data area, inside the first thirtieth.
    EXPECT_GT(d.Find(std::to_string(lost)), 0);
}

TEST(CompleteScan, KnownDeletedDirectoriesAreNoCandidates) {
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
    d.doc.m_bCompleteScan = true;
    d.Scan(b, 'A');

    EXPECT_EQ(d.dialogs.Events(), (Events{"wait.create", "wait.destroy"}));
    EXPECT_STREQ(d.Entries()[d.Entries().GetSize() - 1].name, "scan2 dummy");
    EXPECT_EQ(d.Entries()[d.Entries().GetSize() - 2].level, -1);
}

TEST(CompleteScan, Fat32SearchesNothing) {
    for (bool requested : {false, true}) {
        FatImageBuilder b(FatType::Fat32);
        b.AddFile("/GONE.TXT", "gone");
        b.DeleteFile("/GONE.TXT");
        ScannedDrive d;
        d.doc.m_bCompleteScan = requested;
        d.Scan(b);
        ASSERT_EQ(d.doc.m_nFatType, 32);
        EXPECT_EQ(d.FoundCount(), requested ? 1 : 2);
        EXPECT_STREQ(d.Entries()[d.Entries().GetSize() - 1].name, requested ? "last D" : "scan2 d");
        EXPECT_TRUE(d.dialogs.Events().empty());
    }
}
