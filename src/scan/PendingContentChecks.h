#pragma once

#include <utility>
#include <vector>

// The content checks of a scan that the window runs after it shows the list
// (ScanRequest::contentChecksLater): a few requests at a time, in the order of the disk, so that
// the ratings come in while the user looks. Made by the rating pass for the scanned volume, and
// owned by the scan's state; the command line never leaves any.
class PendingContentChecks {
  public:
    virtual ~PendingContentChecks() = default;
    // Reads and rates as far as `requests` more requests to the disk; false once every file
    // was checked.
    virtual bool Step(int requests) = 0;
    // The records whose rating or reason the steps since the last call gave.
    std::vector<int> TakeRated() { return std::exchange(rated_, {}); }
    int Checked() const { return checked_; }
    int Total() const { return total_; }

  protected:
    std::vector<int> rated_;
    int checked_ = 0;  // files whose head was looked at
    int total_ = 0;
};
