#pragma once

#include <iosfwd>
#include <string>

#include "recover/RecoverProgress.h"

// The copy's progress as one line on stderr, rewritten in place, only when stderr is a
// terminal: "Recovering 3/10 files, 45.2 MB of 120.0 MB, 12.3 MB/s, 0:06 left: IMG_0008.JPG".
// A stop is asked for by Ctrl+C or SIGTERM (InterruptionGuard).
class RecoverProgressLine : public RecoverProgress {
  public:
    RecoverProgressLine(std::ostream& err, bool visible) : err_(err), visible_(visible) {}
    void Show(const RecoverFigures& figures) override;
    void Close() override;
    bool CancelRequested() override;
    // Takes the line off the terminal so that another line can be printed; the next figures
    // draw it again.
    void Erase();

  private:
    std::ostream& err_;
    bool visible_;
    bool drawn_ = false;
};

// The line's text for `figures`.
std::string RecoverProgressText(const RecoverFigures& figures);
// 1536 -> "1.5 KB", in steps of 1024 up to TB; bytes below 1024 as "512 B".
std::string ByteText(uint64_t bytes);
// 75 -> "1:15", 3725 -> "1:02:05".
std::string DurationText(double seconds);
