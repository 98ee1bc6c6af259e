#pragma once

#include <cstdint>
#include <ctime>
#include <memory>

class Clock;
class ProgressWindow;
class ScanDialogs;

// The directory walk's progress window and its stop. The bar steps once per directory of the
// root directory; before every directory it reads, the walk asks whether the user pressed
// Cancel, and once a second the detail line tells how far it got. A stopped walk reads no
// further directory: what it stored so far stays, and the drive counts as partly scanned.
class WalkProgress {
  public:
    WalkProgress();
    ~WalkProgress();
    WalkProgress(const WalkProgress&) = delete;
    WalkProgress& operator=(const WalkProgress&) = delete;

    // Shows the window, with one step for each of the root's `rootDirectories`.
    void Open(ScanDialogs& dialogs, Clock& clock, uint32_t rootDirectories);
    // The walk goes into the next directory of the root.
    void RootDirectoryStarted();
    // The walk is about to read one more directory: false once the user has stopped it.
    bool DirectoryStarted();
    void FileFound() { ++files_; }
    void FileUndone() { --files_; }
    void Close();

    bool Stopped() const { return stopped_; }

  private:
    void ShowCounts();

    std::unique_ptr<ProgressWindow> window_;
    Clock* clock_ = nullptr;
    std::time_t shownAt_ = 0;
    uint64_t directories_ = 0;
    uint64_t files_ = 0;
    bool stopped_ = false;
};
