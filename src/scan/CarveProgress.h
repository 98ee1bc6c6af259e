#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class ProgressWindow;
class ScanDialogs;

// The carving stage's window, the complete scan's search window again: it steps as the starts
// the search noted are followed, its detail line counts the files found so far by type, and
// its Cancel ends the stage, whatever was carved until then being kept.
class CarveProgress {
  public:
    CarveProgress(ScanDialogs& dialogs, uint64_t starts);
    ~CarveProgress();
    CarveProgress(const CarveProgress&) = delete;
    CarveProgress& operator=(const CarveProgress&) = delete;

    // One more start is about to be followed: false once the user has cancelled.
    bool Next();
    // A file of `type` was carved.
    void Found(const std::string& type);

  private:
    static constexpr int kSteps = 30;

    ScanDialogs& dialogs_;
    uint64_t starts_;
    uint64_t accumulated_ = 0;  // kSteps per start followed, against starts_
    uint16_t step_ = 0;
    bool cancelled_ = false;
    std::map<std::string, uint64_t> foundByType_;
    std::unique_ptr<ProgressWindow> window_;
};
