#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "seams/MessageSink.h"
#include "seams/ScanDialogs.h"

// What the command line knows about the terminal it runs on. The defaults describe a script:
// no progress line and no questions, so that tests and pipelines never wait for a keyboard.
struct TerminalInfo {
    bool stderrIsTty = false;
    bool stdinIsTty = false;
    std::istream* input = nullptr;  // where answers to questions are read; needed for stdinIsTty
};

// The terminal the program was started on (isatty of stdin and stderr, std::cin).
TerminalInfo DetectTerminal();

// The document's message boxes as lines on stderr: "varnel: <text>", multi-line texts kept.
// Counts the warnings it printed, so that the command can tell that the drive showed a
// message. `quiet` leaves out the reports (the information icon).
class StderrMessageSink : public MessageSink {
  public:
    explicit StderrMessageSink(std::ostream& err) : err_(err) {}
    void Show(const std::string& text, unsigned icon) override;
    int Count() const { return count_; }
    // The warnings among them (exclamation icon): what a drive command shows when it failed.
    int WarningCount() const { return warnings_; }

    bool quiet = false;

  private:
    std::ostream& err_;
    int count_ = 0;
    int warnings_ = 0;
};

// Keeps the message boxes instead of showing them: for the info command, which reports them
// as part of a drive's description.
class CollectingMessageSink : public MessageSink {
  public:
    void Show(const std::string& text, unsigned) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

// The scan dialogs on a terminal: the progress windows become one line on stderr that is
// rewritten in place, and the Continue/Cancel question is asked on the terminal. Off a
// terminal nothing is drawn and the question is answered "Continue".
class TerminalScanDialogs : public ScanDialogs {
  public:
    TerminalScanDialogs(std::ostream& err, const TerminalInfo& terminal)
        : err_(err), terminal_(terminal) {}

    std::unique_ptr<ProgressWindow> CreateScanProgress() override;
    std::unique_ptr<ProgressWindow> CreateSearchProgress() override;
    std::unique_ptr<WaitNotice> CreateWaitNotice() override;
    int Confirm(const std::string& text) override;
    void RepaintMainWindow() override {}

  private:
    std::unique_ptr<ProgressWindow> CreateProgress();

    std::ostream& err_;
    TerminalInfo terminal_;
};

// Whether a typed answer to the Continue/Cancel question means Cancel ("n", "no", "cancel",
// "q", "quit", any case); anything else, an empty line included, means Continue.
bool AnswerMeansCancel(const std::string& answer);
