/*
 * Runs the terminal side of messages and scan dialogs against string streams, so that output and
 * answers can be compared as text. StderrMessageSink turns messages into prefixed lines, while
 * TerminalScanDialogs takes a TerminalInfo whose flags decide whether progress is drawn and
 * whether Confirm asks. A progress window draws into the same stream and clears its line on
 * destruction, so the tests end its scope before reading the stream.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli/TerminalSeams.h"

namespace {

TEST(CliTerminalSeams, MessagesGoToStderrWithTheProgramName) {
    std::ostringstream err;
    StderrMessageSink sink(err);
    sink.Show("Cannot read bootsector.\nCannot work with this drive.", 0x30);
    sink.Show("The program cannot work with this disk.\n", 0x30);
    // The name stands once before a message, not before each of its lines. A line break is added
    // where the message lacks a final one: the first message gains it, the second keeps its own.
    EXPECT_EQ(err.str(),
              "varnel: Cannot read bootsector.\nCannot work with this drive.\n"
              "varnel: The program cannot work with this disk.\n");
    EXPECT_EQ(sink.Count(), 2);
}

// A message may quote a found name: its escape sequences, C0 and C1, never reach the
// terminal raw, while the message's own line breaks stay.
TEST(CliTerminalSeams, MessagesShowTheControlCharactersOfNamesAsEscapes) {
    std::ostringstream err;
    StderrMessageSink sink(err);
    // The literal is split after \x9B because a hex escape takes in all hex digits that follow, so
    // the 2 would join it. C2 9B is the UTF-8 form of U+009B.
    sink.Show(
        "Could not create directory\n/out/evil\x1B[2J\xC2\x9B"
        "2J\\x",
        0x30);
    EXPECT_EQ(err.str(), "varnel: Could not create directory\n/out/evil\\x1B[2J\\u009B2J\\x\n");
}

TEST(CliTerminalSeams, OffATerminalNothingIsDrawnAndTheQuestionIsAnsweredContinue) {
    std::ostringstream err;
    std::istringstream input("n\n");
    TerminalInfo script;
    script.input = &input;
    script.stdinIsTty = true;  // stderr is not a terminal: still nobody to ask
    TerminalScanDialogs dialogs(err, script);
    {
        auto progress = dialogs.CreateScanProgress();
        progress->SetRange(0, 3);
        progress->SetStatusText("Searching deleted files...");
        progress->StepIt();
        auto wait = dialogs.CreateWaitNotice();
    }
    // The waiting input says n, which would give 0 if it were read, so 1 shows that it is not
    // consulted.
    EXPECT_EQ(dialogs.Confirm("The scan will take about 6 minutes"), 1);
    EXPECT_EQ(err.str(), "");
}

TEST(CliTerminalSeams, OnATerminalProgressIsOneLineRewrittenInPlace) {
    std::ostringstream err;
    TerminalInfo terminal;
    terminal.stderrIsTty = true;
    TerminalScanDialogs dialogs(err, terminal);
    {
        auto progress = dialogs.CreateSearchProgress();
        progress->SetRange(0, 30);
        progress->SetStep(1);
        progress->SetPos(0);
        progress->SetStatusText("Searching more files...");
        progress->StepIt();
        progress->SetDetailText("Scan complete in 6 minutes");
    }
    const std::string text = err.str();
    EXPECT_NE(text.find("\rSearching more files... [1/30]\033[K"), std::string::npos) << text;
    EXPECT_NE(text.find("\rSearching more files... [1/30] Scan complete in 6 minutes\033[K"),
              std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 4), "\r\033[K");  // cleared when the window goes
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

struct AnswerCase {
    const char* typed;
    int result;
};

class CliConfirmOnTerminal : public testing::TestWithParam<AnswerCase> {};

TEST_P(CliConfirmOnTerminal, AsksAndReadsTheAnswer) {
    std::ostringstream err;
    std::istringstream input(GetParam().typed);
    TerminalInfo terminal{true, true, &input};
    TerminalScanDialogs dialogs(err, terminal);
    EXPECT_EQ(dialogs.Confirm("The scan will take about 6 minutes"), GetParam().result);
    EXPECT_NE(err.str().find("The scan will take about 6 minutes"), std::string::npos);
}

// A bare Enter accepts, but input that ends without any line counts as a refusal. Case and
// surrounding blanks do not matter, as " NO " shows.
INSTANTIATE_TEST_SUITE_P(Answers, CliConfirmOnTerminal,
                         testing::Values(AnswerCase{"\n", 1}, AnswerCase{"y\n", 1},
                                         AnswerCase{"Continue\n", 1}, AnswerCase{"n\n", 0},
                                         AnswerCase{" NO \n", 0}, AnswerCase{"cancel\n", 0},
                                         AnswerCase{"q\n", 0}, AnswerCase{"", 0}));

}  // namespace
