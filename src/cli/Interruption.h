#pragma once

#include <csignal>

// Ctrl+C and SIGTERM during a recovery: instead of killing the program in the middle of a
// write, they ask the run to stop at its next read, so that the file being written is marked
// incomplete, the log is flushed and the summary printed. A second signal ends the program
// at once, for a drive that no longer answers. While an object lives, the signals are
// caught; its end restores what was there before.
class InterruptionGuard {
  public:
    InterruptionGuard();
    ~InterruptionGuard();
    InterruptionGuard(const InterruptionGuard&) = delete;
    InterruptionGuard& operator=(const InterruptionGuard&) = delete;

    // Whether a signal came since the guard was made.
    static bool Interrupted();

  private:
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
};

// Exit status after an interruption (128 + SIGINT, as shells report it).
inline constexpr int EXIT_INTERRUPTED = 130;
