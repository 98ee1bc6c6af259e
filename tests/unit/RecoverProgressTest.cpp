/*
 * Drives a RecoverMeter with a hand-set clock and a recording progress display, then checks the
 * summary line that closes a recovery. The meter adds up bytes and finished files, passes figures
 * to the display through Show, and asks it whether to cancel. RecoverSummary sorts result codes
 * into four counts and totals the bytes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "recover/RecoverProgress.h"
#include "recover/RecoverResult.h"
#include "recover/RecoverSummary.h"

namespace {

// Keeps a copy of every set of figures shown, so a test can check both their values and how many
// redraws took place.
class RecordingProgress : public RecoverProgress {
  public:
    void Show(const RecoverFigures& figures) override { shown.push_back(figures); }
    void Close() override { ++closed; }
    bool CancelRequested() override { return cancel; }

    std::vector<RecoverFigures> shown;
    int closed = 0;
    bool cancel = false;
};

TEST(RecoverMeterTest, RateAndTimeLeftFollowTheBytesWritten) {
    RecordingProgress progress;
    double now = 100;
    // The clock is captured by reference, so assigning to now moves the meter's time without
    // waiting.
    RecoverMeter meter(&progress, 2, 3'000'000, [&] { return now; });
    meter.StartFile("A.JPG");
    ASSERT_EQ(progress.shown.size(), 1u);
    EXPECT_EQ(progress.shown[0].currentName, "A.JPG");
    EXPECT_LT(progress.shown[0].secondsLeft, 0);  // nothing measured yet

    now += 0.05;
    meter.AddBytes(1000);  // too soon after the last redraw
    EXPECT_EQ(progress.shown.size(), 1u);

    now = 102;
    // Bytes that caused no redraw still count: 1,000 + 999,000 over 2 seconds is 500,000 a second,
    // and the 2,000,000 left take 4 seconds.
    meter.AddBytes(999'000);
    ASSERT_EQ(progress.shown.size(), 2u);
    EXPECT_DOUBLE_EQ(progress.shown[1].bytesPerSecond, 500'000);
    EXPECT_DOUBLE_EQ(progress.shown[1].secondsLeft, 4);

    // A file that stops at a quarter of its size takes the rest out of the total.
    now = 103;
    // The 1,500,000 bytes that will not come leave the total: 3,000,000 becomes 1,500,000.
    meter.FinishFile(2'000'000, 500'000);
    EXPECT_EQ(progress.shown.back().filesDone, 1u);
    EXPECT_EQ(progress.shown.back().bytesTotal, 1'500'000u);
    meter.Close();
    meter.Close();
    EXPECT_EQ(progress.closed, 1);
}

TEST(RecoverMeterTest, ACancelStaysAndNoProgressMeansNoCancel) {
    RecordingProgress progress;
    RecoverMeter meter(&progress, 1, 10);
    EXPECT_FALSE(meter.Cancelled());
    progress.cancel = true;
    EXPECT_TRUE(meter.Cancelled());
    // The meter remembers the request even after the display withdraws it.
    progress.cancel = false;
    EXPECT_TRUE(meter.Cancelled());

    RecoverMeter silent(nullptr, 1, 10);
    silent.AddBytes(5);
    EXPECT_FALSE(silent.Cancelled());
    EXPECT_EQ(silent.Figures().bytesDone, 5u);
}

TEST(RecoverSummaryTest, CountsEveryResultInItsPlace) {
    RecoverSummary summary;
    summary.Count(RecoverCode::Done, 1000);
    summary.Count(RecoverCode::Done, 234'567);
    summary.Count(RecoverCode::ReadError, 512);
    summary.Count(RecoverCode::WriteError, 0);
    summary.Count(RecoverCode::Incomplete, 1);
    summary.Count(RecoverCode::Cancelled, 1);
    summary.Count(RecoverCode::NameExists, 0);
    summary.Count(RecoverCode::SpaceAllocated, 0);
    summary.Count(RecoverCode::DirNotWritable, 0);
    summary.Count(RecoverCode::NameInvalid, 0);
    // ReadError, WriteError, Incomplete and Cancelled make up the 4 incomplete; SpaceAllocated,
    // DirNotWritable and NameInvalid the 3 not recovered. Bytes of incomplete files count too:
    // 235,567 + 512 + 1 + 1 = 236,081.
    EXPECT_EQ(summary.Text(),
              "2 recovered, 4 incomplete, 1 skipped (already there), 3 not recovered; "
              "236,081 bytes written");
    EXPECT_EQ(GroupedNumber(0), "0");
    EXPECT_EQ(GroupedNumber(999), "999");
    EXPECT_EQ(GroupedNumber(1000), "1,000");
    EXPECT_EQ(RecoverSummary{}.Text(),
              "0 recovered, 0 incomplete, 0 skipped (already there), 0 not recovered; 0 bytes "
              "written");
}

}  // namespace
