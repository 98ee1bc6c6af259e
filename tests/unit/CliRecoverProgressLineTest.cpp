/*
 * Checks the wording of recovery progress and how the line is drawn. RecoverProgressText, ByteText
 * and DurationText are compared as plain strings, while RecoverProgressLine writes to a string
 * stream, so that what Show and Close each add can be read back.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "cli/RecoverProgressLine.h"

namespace {

TEST(CliRecoverProgressLine, SaysFilesBytesRateAndTimeLeft) {
    RecoverFigures f;
    f.filesDone = 3;
    f.filesTotal = 10;
    // 200 KB is 200/1024 = 0.195 MB, so the sum reads 45.2 MB at one decimal.
    f.bytesDone = 45 * 1024 * 1024 + 200 * 1024;
    f.bytesTotal = 120 * 1024 * 1024;
    f.bytesPerSecond = 12.3 * 1024 * 1024;
    f.secondsLeft = 6.2;
    f.currentName = "IMG_0008.JPG";
    EXPECT_EQ(RecoverProgressText(f),
              "Recovering 3/10 files, 45.2 MB of 120.0 MB, 12.3 MB/s, 0:06 left: IMG_0008.JPG");
    // With a zero rate and a negative time left, both parts drop out of the text, and the escape
    // byte in the name is spelled out as four printable characters.
    f.bytesPerSecond = 0;
    f.secondsLeft = -1;
    f.currentName = "\x1b[2J";
    EXPECT_EQ(RecoverProgressText(f), "Recovering 3/10 files, 45.2 MB of 120.0 MB: \\x1B[2J");
}

TEST(CliRecoverProgressLine, OneFileIsCountedInTheSingular) {
    RecoverFigures f;
    f.filesTotal = 1;
    EXPECT_EQ(RecoverProgressText(f), "Recovering 0/1 file, 0 B of 0 B");
    f.filesTotal = 2;
    EXPECT_EQ(RecoverProgressText(f), "Recovering 0/2 files, 0 B of 0 B");
}

TEST(CliRecoverProgressLine, UnitsAndDurations) {
    EXPECT_EQ(ByteText(0), "0 B");
    EXPECT_EQ(ByteText(1023), "1023 B");
    EXPECT_EQ(ByteText(1536), "1.5 KB");
    // The shift needs a 64-bit operand, as 3 << 40 does not fit an int.
    EXPECT_EQ(ByteText(uint64_t{3} << 40), "3.0 TB");
    EXPECT_EQ(DurationText(0), "0:00");
    EXPECT_EQ(DurationText(75), "1:15");
    EXPECT_EQ(DurationText(3725), "1:02:05");
}

TEST(CliRecoverProgressLine, NothingOffATerminalAndNeverWiderThanOne) {
    RecoverFigures f;
    f.filesTotal = 1;
    f.currentName = std::string(200, 'n');
    std::ostringstream script;
    RecoverProgressLine hidden(script, false);
    hidden.Show(f);
    hidden.Close();
    EXPECT_TRUE(script.str().empty());

    std::ostringstream terminal;
    RecoverProgressLine shown(terminal, true);
    shown.Show(f);
    const std::string drawn = terminal.str();
    ASSERT_EQ(drawn.substr(0, 1), "\r");
    EXPECT_LE(drawn.size() - 1 - 3, 79u);  // less the carriage return and the erase
    shown.Close();
    EXPECT_EQ(terminal.str().substr(drawn.size()), "\r\033[K");
}

}  // namespace
