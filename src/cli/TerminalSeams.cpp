#include "cli/TerminalSeams.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <ostream>

#include "cli/ListFormats.h"
#include "seams/MessageTexts.h"

namespace {

// Rewrites one line of the terminal: carriage return, the text, erase to the end of the line.
void DrawLine(std::ostream& err, const std::string& text) {
    err << '\r' << text << "\033[K" << std::flush;
}

void ClearLine(std::ostream& err) {
    err << "\r\033[K" << std::flush;
}

// A progress window drawn as "status [pos/upper] detail" on one terminal line. It only keeps
// its values when the terminal cannot show it, so the scans may drive it either way.
class ProgressLine : public ProgressWindow {
  public:
    ProgressLine(std::ostream& err, bool visible) : err_(err), visible_(visible) {}
    ~ProgressLine() override {
        if (visible_ && drawn_) ClearLine(err_);
    }

    void SetRange(int lower, int upper) override {
        lower_ = lower;
        upper_ = upper;
    }
    void SetStep(int step) override { step_ = step; }
    void SetPos(int pos) override {
        pos_ = pos;
        Draw();
    }
    void StepIt() override {
        pos_ += step_;
        // A progress bar wraps around to its lower bound when it steps past the upper one.
        if (pos_ > upper_) pos_ = lower_ + (pos_ - upper_);
        Draw();
    }
    void SetStatusText(const std::string& text) override {
        status_ = text;
        Draw();
    }
    void SetDetailText(const std::string& text) override {
        detail_ = text;
        Draw();
    }
    void Repaint() override { Draw(); }

  private:
    void Draw() {
        // The scans set the range before the text; a bare counter would mean nothing.
        if (!visible_ || (status_.empty() && detail_.empty())) return;
        std::string line = status_;
        if (upper_ > lower_) {
            line +=
                " [" + std::to_string(pos_ - lower_) + "/" + std::to_string(upper_ - lower_) + "]";
        }
        if (!detail_.empty()) line += " " + detail_;
        if (drawn_ && line == shown_) return;  // repaints come often; the terminal needs none
        DrawLine(err_, line);
        shown_ = line;
        drawn_ = true;
    }

    std::ostream& err_;
    bool visible_;
    bool drawn_ = false;
    int lower_ = 0;
    int upper_ = 100;
    int step_ = 10;
    int pos_ = 0;
    std::string status_;
    std::string detail_;
    std::string shown_;
};

class WaitLine : public WaitNotice {
  public:
    WaitLine(std::ostream& err, bool visible) : err_(err), visible_(visible) {
        if (visible_) DrawLine(err_, TEXT_PLEASE_WAIT);
    }
    ~WaitLine() override {
        if (visible_) ClearLine(err_);
    }

  private:
    std::ostream& err_;
    bool visible_;
};

std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

TerminalInfo DetectTerminal() {
    TerminalInfo terminal;
    terminal.stderrIsTty = isatty(STDERR_FILENO) == 1;
    terminal.stdinIsTty = isatty(STDIN_FILENO) == 1;
    terminal.input = &std::cin;
    return terminal;
}

void StderrMessageSink::Show(const std::string& text, unsigned icon) {
    if (icon == MB_ICONEXCLAMATION) ++warnings_;
    if (quiet && icon == MB_ICONINFORMATION) return;
    std::string shown = MessageSafe(text);
    // Some texts end in a line break of their own; one line ending is enough here.
    while (!shown.empty() && shown.back() == '\n') shown.pop_back();
    err_ << "varnel: " << shown << '\n' << std::flush;
    ++count_;
}

std::unique_ptr<ProgressWindow> TerminalScanDialogs::CreateProgress() {
    return std::make_unique<ProgressLine>(err_, terminal_.stderrIsTty);
}

std::unique_ptr<ProgressWindow> TerminalScanDialogs::CreateScanProgress() {
    return CreateProgress();
}

std::unique_ptr<ProgressWindow> TerminalScanDialogs::CreateSearchProgress() {
    return CreateProgress();
}

std::unique_ptr<WaitNotice> TerminalScanDialogs::CreateWaitNotice() {
    return std::make_unique<WaitLine>(err_, terminal_.stderrIsTty);
}

int TerminalScanDialogs::Confirm(const std::string& text) {
    if (!terminal_.stdinIsTty || !terminal_.stderrIsTty || terminal_.input == nullptr) return 1;
    ClearLine(err_);
    err_ << "varnel: " << text << "\nContinue? [Y/n] " << std::flush;
    std::string answer;
    if (!std::getline(*terminal_.input, answer)) return 0;  // end of input: nobody said yes
    return AnswerMeansCancel(answer) ? 0 : 1;
}

bool AnswerMeansCancel(const std::string& answer) {
    const std::string word = Lowered(Trimmed(answer));
    return word == "n" || word == "no" || word == "cancel" || word == "q" || word == "quit";
}
