/*
 * Checks the wording of durations and counts and the arithmetic behind a read-time estimate.
 * Durations run through a parameterized table that sits on the rounding limits; counts and
 * estimates are checked by direct calls.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/SearchEstimate.h"
#include "seams/MessageTexts.h"

namespace {

struct DurationCase {
    uint64_t seconds;
    const char* text;
};

class DurationTextTest : public ::testing::TestWithParam<DurationCase> {};

// Never "1 minutes", never "about 0 minutes" for a scan that takes a second.
TEST_P(DurationTextTest, SaysTheTimeInWordsThatAgreeWithTheNumber) {
    EXPECT_EQ(DurationText(GetParam().seconds), GetParam().text);
}

// Neighbouring rows pin the limits: 89 s still rounds to 1 minute, 90 s already to 2. From two
// hours on the minutes are rounded more coarsely: 3 h 56 min becomes 4 hours.
INSTANTIATE_TEST_SUITE_P(
    Cases, DurationTextTest,
    ::testing::Values(DurationCase{0, "less than a minute"}, DurationCase{59, "less than a minute"},
                      DurationCase{61, "about 1 minute"}, DurationCase{89, "about 1 minute"},
                      DurationCase{90, "about 2 minutes"}, DurationCase{240, "about 4 minutes"},
                      DurationCase{119 * 60, "about 119 minutes"},
                      DurationCase{120 * 60, "about 2 hours"},
                      DurationCase{130 * 60 + 10, "about 2 hours 10 minutes"},
                      DurationCase{3 * 3600 + 56 * 60, "about 4 hours"}));

TEST(CountText, TakesTheSingularForOneOnly) {
    EXPECT_EQ(CountText(0, "file", "files"), "0 files");
    EXPECT_EQ(CountText(1, "file", "files"), "1 file");
    EXPECT_EQ(CountText(2, "file", "files"), "2 files");
}

// 4 MiB in a tenth of a second is 40 MiB/s: 2 GiB of free space take 52 s (51.2, rounded up).
TEST(SearchEstimate, ScalesTheSamplesPaceToTheFreeSpace) {
    const uint64_t mib = 1024 * 1024;
    EXPECT_EQ(SecondsToRead(2048 * mib, 4 * mib, 0.1), 52u);
    EXPECT_EQ(SecondsToRead(0, 4 * mib, 0.1), 0u);
    // A sample of no bytes gives no pace to divide by, so the estimate is 0.
    EXPECT_EQ(SecondsToRead(2048 * mib, 0, 0.1), 0u);
}

}  // namespace
