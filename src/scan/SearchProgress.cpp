#include "scan/SearchProgress.h"

#include <algorithm>

#include "seams/Clock.h"
#include "seams/MessageTexts.h"
#include "seams/ScanDialogs.h"

SearchProgress::SearchProgress(ScanDialogs& dialogs, Clock& clock, uint64_t freeClusters)
    : dialogs_(dialogs), clock_(clock), freeClusters_(freeClusters) {
    wait_ = dialogs_.CreateWaitNotice();
    lastReading_ = clock_.Now();
}

SearchProgress::~SearchProgress() = default;

bool SearchProgress::Examined() {
    if (cancelled_) return false;
    // Steps are tested once per cluster, so with fewer clusters than steps they follow one
    // per cluster.
    if (freeClusters_ != 0 && accumulated_ / freeClusters_ > step_ && !Step()) {
        cancelled_ = true;
        return false;
    }
    accumulated_ += kSteps;
    return true;
}

void SearchProgress::Close() {
    // The steps that the last clusters earned are taken, so that the bar ends full.
    while (!cancelled_ && freeClusters_ != 0 && accumulated_ / freeClusters_ > step_)
        if (!Step()) cancelled_ = true;
    window_.reset();
    wait_.reset();
}

bool SearchProgress::Step() {
    if (wait_ && !AskToContinue()) return false;
    if (window_->CancelRequested()) return false;  // the same as Cancel at the question
    window_->Repaint();
    dialogs_.RepaintMainWindow();
    window_->StepIt();
    const uint64_t seconds = firstPending_ ? firstEstimate_ : Measure();
    firstPending_ = false;
    const std::string shown = DurationText(seconds);
    // The text changes only to a shorter time: an estimate that goes up and down is no help.
    if (seconds < lastShown_ && shown != lastText_) {
        window_->SetDetailText("Done in " + shown);
        lastShown_ = seconds;
        lastText_ = shown;
    }
    ++step_;
    return true;
}

// The first step: the wait notice goes, the user sees the estimate and may cancel.
bool SearchProgress::AskToContinue() {
    wait_.reset();
    firstPending_ = true;
    firstEstimate_ = Measure();
    if (dialogs_.Confirm("The program will now search the free space for lost folders and "
                         "files. It will take " +
                         DurationText(firstEstimate_) + ".") == 0)
        return false;
    window_ = dialogs_.CreateSearchProgress();
    window_->SetRange(0, kSteps);
    window_->SetStep(1);
    window_->SetPos(0);
    window_->SetStatusText("Searching more files...");
    return true;
}

// The seconds that the remaining steps will take at the pace of the last one.
uint64_t SearchProgress::Measure() {
    const std::time_t now = clock_.Now();
    const auto elapsed = static_cast<uint64_t>(std::max<std::time_t>(0, now - lastReading_));
    lastReading_ = now;
    return static_cast<uint64_t>(kSteps - step_) * elapsed;
}
