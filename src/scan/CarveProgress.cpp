/*
 * Shows how far the carving has come and passes on the user's wish to stop. Next is called before
 * each start is followed, Found after a file was carved from it.
 */
#include "scan/CarveProgress.h"

#include "seams/ScanDialogs.h"

CarveProgress::CarveProgress(ScanDialogs& dialogs, uint64_t starts)
    : dialogs_(dialogs), starts_(starts), window_(dialogs.CreateSearchProgress()) {
    window_->SetRange(0, kSteps);
    window_->SetStep(1);
    window_->SetPos(0);
    window_->SetStatusText("Searching files by their contents...");
}

CarveProgress::~CarveProgress() = default;

bool CarveProgress::Next() {
    // Remembered, so that every later call answers false as well.
    if (cancelled_ || window_->CancelRequested()) {
        cancelled_ = true;
        return false;
    }
    // With fewer starts than steps the bar moves once per start.
    while (starts_ != 0 && accumulated_ / starts_ > step_) {
        window_->StepIt();
        ++step_;
    }
    window_->Repaint();
    dialogs_.RepaintMainWindow();
    // Added after the bar has moved, so it shows only the starts before this one: with 60 starts
    // the third call steps first, at 60 / 60 = 1.
    accumulated_ += kSteps;
    return true;
}

void CarveProgress::Found(const std::string& type) {
    ++foundByType_[type];
    std::string counts;
    for (const auto& [name, count] : foundByType_)
        counts += (counts.empty() ? "" : ", ") + std::to_string(count) + " " + name;
    window_->SetDetailText("Found " + counts);
}
