#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

class Clock;
class ProgressWindow;
class ScanDialogs;
class WaitNotice;

// The complete scan's windows and its estimate. The search reports every free cluster it has
// looked at; after the first thirtieth of them the user is told how long the whole search
// will take (that thirtieth's time, thirty times) and may cancel; then a progress window
// steps thirty times, and its estimate (the time of the last step over the steps left) only
// ever falls. A search the user cancelled, at the question or later, says so: what it found
// is kept, the rest of the free space was not read.
class SearchProgress {
  public:
    SearchProgress(ScanDialogs& dialogs, Clock& clock, uint64_t freeClusters);
    ~SearchProgress();
    SearchProgress(const SearchProgress&) = delete;
    SearchProgress& operator=(const SearchProgress&) = delete;

    // One more free cluster looked at. False once the user has cancelled at the question.
    bool Examined();
    // Takes the steps still due and closes what is still open.
    void Close();

  private:
    static constexpr int kSteps = 30;

    bool Step();
    bool AskToContinue();
    uint64_t Measure();

    ScanDialogs& dialogs_;
    Clock& clock_;
    uint64_t freeClusters_;
    uint64_t accumulated_ = 0;  // kSteps per cluster looked at, against freeClusters_
    uint16_t step_ = 0;
    uint64_t lastShown_ = UINT64_MAX;  // seconds
    std::string lastText_;
    uint64_t firstEstimate_ = 0;  // seconds
    bool firstPending_ = false;
    bool cancelled_ = false;
    std::time_t lastReading_ = 0;
    std::unique_ptr<WaitNotice> wait_;
    std::unique_ptr<ProgressWindow> window_;
};
