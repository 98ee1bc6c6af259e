/*
 * Shows how far a directory walk has come and carries the user's wish to stop back to it. Cancel
 * is noticed only when the walk announces its next directory.
 */
#include "scan/WalkProgress.h"

#include <algorithm>
#include <string>

#include "seams/Clock.h"
#include "seams/MessageTexts.h"
#include "seams/ScanDialogs.h"

// Defined here, since destroying the window through its unique_ptr needs the complete type, which
// the header only declares.
WalkProgress::WalkProgress() = default;
WalkProgress::~WalkProgress() = default;

void WalkProgress::Open(ScanDialogs& dialogs, Clock& clock, uint32_t rootDirectories) {
    window_ = dialogs.CreateScanProgress();
    clock_ = &clock;
    shownAt_ = clock_->Now();
    window_->SetRange(0, static_cast<int>(std::min<uint32_t>(rootDirectories, 0xFFFF)));
    window_->SetStep(1);
    window_->SetPos(0);
    window_->SetStatusText("Searching deleted files...");
}

void WalkProgress::RootDirectoryStarted() {
    if (window_ && !stopped_) window_->StepIt();
}

bool WalkProgress::DirectoryStarted() {
    if (stopped_) return false;
    if (!window_) return true;
    if (window_->CancelRequested()) {
        // Remembered, so that later calls refuse without asking the window, even after Close.
        stopped_ = true;
        return false;
    }
    ++directories_;
    // The detail line is rewritten only when the clock's second has changed, however many
    // directories are read within it.
    if (const std::time_t now = clock_->Now(); now != shownAt_) {
        shownAt_ = now;
        ShowCounts();
    }
    return true;
}

void WalkProgress::ShowCounts() {
    window_->SetDetailText(CountText(directories_, "folder", "folders") + " read, " +
                           CountText(files_, "deleted file", "deleted files") + " found so far");
}

void WalkProgress::Close() {
    window_.reset();
}
