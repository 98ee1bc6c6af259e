#include "fixtures/RecordingSeams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace {

TEST(MessageRecorder, KeepsTextsAndIconsInOrder) {
    MessageRecorder messages;
    MessageSink& sink = messages;
    sink.Show("first", MB_ICONEXCLAMATION);
    sink.Show("second", MB_ICONINFORMATION);
    EXPECT_THAT(messages.messages, ElementsAre(RecordedMessage{"first", MB_ICONEXCLAMATION},
                                               RecordedMessage{"second", MB_ICONINFORMATION}));
    EXPECT_THAT(messages.Texts(), ElementsAre("first", "second"));
}

TEST(ScanDialogRecorder, RecordsWindowsFromCreationToDestruction) {
    ScanDialogRecorder dialogs;
    {
        std::unique_ptr<ProgressWindow> scan = dialogs.CreateScanProgress();
        scan->SetRange(0, 2);
        scan->SetStep(1);
        scan->SetPos(0);
        scan->SetStatusText("Searching deleted files...");
        scan->StepIt();
        // Declared after scan, so it is destroyed first when the block ends: wait.destroy comes
        // before scan.destroy.
        std::unique_ptr<WaitNotice> wait = dialogs.CreateWaitNotice();
    }
    std::unique_ptr<ProgressWindow> search = dialogs.CreateSearchProgress();
    search->SetDetailText("Scan complete in 6 minutes");
    search->Repaint();
    dialogs.RepaintMainWindow();
    search.reset();
    EXPECT_THAT(dialogs.Events(),
                ElementsAre("scan.create", "scan.range 0 2", "scan.stepsize 1", "scan.pos 0",
                            "scan.status Searching deleted files...", "scan.step", "wait.create",
                            "wait.destroy", "scan.destroy", "search.create",
                            "search.detail Scan complete in 6 minutes", "search.repaint",
                            "main.repaint", "search.destroy"));
    EXPECT_THAT(dialogs.EventsStartingWith("wait."), ElementsAre("wait.create", "wait.destroy"));
    // Count takes whole events, not prefixes: "scan.stepsize 1" also begins with scan.step but is
    // not counted.
    EXPECT_EQ(dialogs.Count("scan.step"), 1u);
}

TEST(ScanDialogRecorder, AnswersConfirmationsAsScripted) {
    ScanDialogRecorder dialogs;
    dialogs.confirmAnswers = {0, 1};
    dialogs.defaultConfirmAnswer = 0;
    EXPECT_EQ(dialogs.Confirm("Go on?"), 0);
    EXPECT_EQ(dialogs.Confirm("Really?"), 1);
    // The two scripted answers are used up, so this one comes from defaultConfirmAnswer.
    EXPECT_EQ(dialogs.Confirm("Once more?"), 0);
    EXPECT_THAT(dialogs.Events(),
                ElementsAre("confirm Go on?", "confirm Really?", "confirm Once more?"));
}

TEST(ScanDialogRecorder, WindowOutlivingTheRecorderStillRecordsSafely) {
    std::unique_ptr<ProgressWindow> window;
    {
        ScanDialogRecorder dialogs;
        window = dialogs.CreateScanProgress();
    }
    window->StepIt();
    // The recorder is already gone here, so neither the step nor the destruction may reach back
    // into it. Nothing is compared; the test passes by getting through both.
    window.reset();
}

TEST(ManualClock, MovesOnlyWhenTold) {
    ManualClock clock(1000);
    EXPECT_EQ(clock.Now(), 1000);
    EXPECT_EQ(clock.Now(), 1000);
    clock.Advance(10);
    EXPECT_EQ(clock.Now(), 1010);
    clock.Set(5);
    EXPECT_EQ(clock.Now(), 5);
    // The four calls of Now count; Advance and Set do not.
    EXPECT_EQ(clock.Readings(), 4u);
}

TEST(ManualClock, AutoAdvanceSpacesConsecutiveReadings) {
    ManualClock clock(0);
    clock.SetAutoAdvance(10);
    const std::time_t first = clock.Now();
    const std::time_t second = clock.Now();
    EXPECT_EQ(second - first, 10);
    // Two readings at 10 each have moved the clock from 0 to 20.
    EXPECT_EQ(clock.Peek(), 20);
}

}  // namespace
