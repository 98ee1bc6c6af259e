#include <string>

#include "app/Clock.h"
#include "app/DocumentOptions.h"
#include "app/ScanDialogs.h"
#include "scan/DirectoryWalk.h"
#include "volume/FatVolume.h"

// The complete scan looks for directories that the walk cannot reach any more: every free
// cluster that is not the start of a known deleted directory is read as if it were one, and
// kept as a lost directory when the walk finds entries in it.

namespace {

inline constexpr int SCAN_STEPS = 30;

void AppendEndRecord(FatVolume& v, const char* name) {
    v.currentEntry = v.blankEntry;
    v.currentEntry.level = -2;
    SetFoundName(v.currentEntry.name, name);
    v.entries.Add(v.currentEntry);
}

// The minutes that the remaining steps will take at the pace of the last one.
int32_t EstimateMinutes(int step, int32_t elapsedSeconds) {
    return (SCAN_STEPS - step) * elapsedSeconds / 60 + 1;
}

// Local state of one search, in the order the search uses it.
class CompleteSearch {
  public:
    explicit CompleteSearch(FatVolume& v)
        : v_(v), dialogs_(*v.document->m_pScanDialogs), clock_(*v.document->m_pClock) {}

    void Run() {
        // Entries beyond what the FAT holds read as bad, so they need not be counted.
        const uint32_t counted = std::min(v_.clusterLimit - 1, v_.fatTableEntries);
        freeCount_ = 0;
        for (uint32_t c = 0; c < counted; ++c)
            if (v_.FatEntry(c) == 0) ++freeCount_;
        wait_ = dialogs_.CreateWaitNotice();
        v_.scanClock = clock_.Now();

        const uint32_t last = std::min(v_.clusterLimit - 1, v_.fatTableEntries - 1);
        if (v_.clusterLimit - 1 != 0) {
            for (v_.scanCluster = 1; v_.scanCluster <= last; ++v_.scanCluster) {
                if (!ProgressStep()) break;
                TestCandidate(v_.scanCluster);
            }
        }

        ++dirsFound_;
        AppendEndRecord(v_, "scan2 dummy");
        v_.foundCount += dirsFound_;
        v_.searchDialog.reset();
        wait_.reset();
    }

  private:
    // False when the user cancelled at the question.
    bool ProgressStep() {
        if (freeCount_ == 0 || accumulated_ / freeCount_ <= step_) return true;
        if (wait_ && !AskToContinue()) return false;
        v_.searchDialog->Repaint();
        dialogs_.RepaintMainWindow();
        v_.searchDialog->StepIt();
        int32_t minutes = Measure();
        if (static_cast<uint32_t>(minutes) < lastShown_) {
            std::string shown = firstPending_ ? firstEstimate_ : std::to_string(minutes);
            firstPending_ = false;
            v_.searchDialog->SetDetailText("Scan complete in " + shown + " minutes");
            lastShown_ = static_cast<uint32_t>(minutes);
        }
        ++step_;
        return true;
    }

    // The first step: the wait notice goes, the user sees the estimate and may cancel.
    bool AskToContinue() {
        wait_.reset();
        firstPending_ = true;
        firstEstimate_ = std::to_string(Measure());
        if (dialogs_.Confirm(
                "The program will now search for more files. The scan will take about " +
                firstEstimate_ + " minutes") == 0)
            return false;
        v_.searchDialog = dialogs_.CreateSearchProgress();
        v_.searchDialog->SetRange(0, SCAN_STEPS);
        v_.searchDialog->SetStep(1);
        v_.searchDialog->SetPos(0);
        v_.searchDialog->SetStatusText("Searching more files...");
        return true;
    }

    int32_t Measure() {
        std::time_t now = clock_.Now();
        v_.scanElapsed = static_cast<int32_t>(now - v_.scanClock);
        v_.scanClock = now;
        return EstimateMinutes(step_, v_.scanElapsed);
    }

    void TestCandidate(uint32_t cluster) {
        if (v_.FatEntry(cluster) != 0 || cluster >= v_.startMap.size() || v_.startMap[cluster])
            return;
        v_.currentEntry = v_.blankEntry;
        SetFoundName(v_.currentEntry.name, std::to_string(cluster).c_str());
        v_.currentEntry.level = 1;
        v_.currentEntry.kind = KIND_DELETED_DIR;
        v_.currentEntry.attributes = ATTR_DIRECTORY;
        v_.currentEntry.startCluster = cluster;
        v_.currentEntry.firstSector = (cluster - 2) * v_.sectorsPerCluster + v_.firstDataSector;
        v_.entries.Add(v_.currentEntry);
        const int index = v_.entries.GetSize() - 1;
        if (v_.ScanDirectory(index, 1) == WALK_STORED)
            ++dirsFound_;
        else
            v_.entries.RemoveAt(index);  // the walk added nothing behind it
        accumulated_ += SCAN_STEPS;
    }

    FatVolume& v_;
    ScanDialogs& dialogs_;
    Clock& clock_;
    uint32_t freeCount_ = 0;
    uint32_t accumulated_ = 0;
    uint16_t step_ = 0;
    uint32_t lastShown_ = 0xFFFF;
    std::string firstEstimate_;
    int32_t dirsFound_ = 0;
    bool firstPending_ = false;
    std::unique_ptr<WaitNotice> wait_;
};

}  // namespace

void FatVolume::BuildStartMap() {
    std::fill(startMap.begin(), startMap.end(), 0);
    for (int i = 1; i < entries.GetSize(); ++i) {
        const FoundEntry& r = entries[i];
        if (r.kind == KIND_DELETED_DIR && r.startCluster >= 2 && r.startCluster < clusterLimit &&
            r.startCluster < startMap.size())
            startMap[r.startCluster] = 1;
    }
}

int FatVolume::CompleteScan() {
    if (!completeScanRequested) {
        AppendEndRecord(*this, "scan2 d");
        ++foundCount;
        return 1;
    }
    CompleteSearch(*this).Run();
    return 1;
}
