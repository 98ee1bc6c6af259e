/*
 * Checks that packed date and time words, with hundredths and a UTC offset byte, become ISO 8601
 * text, or no value when a field is out of range. It also checks that a 32-bit exFAT timestamp
 * splits into the same fields.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "scan/EntryTime.h"

namespace {

// 2024-05-17 packs as 44 << 9 | 5 << 5 | 17 = 0x58B1.
constexpr uint16_t Date(int year, int month, int day) {
    return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
// Seconds are stored halved, so an odd second is lost here and has to come from the hundredths:
// 150 of them turn 56 into 57.50.
constexpr uint16_t Time(int hour, int minute, int second) {
    return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

struct TimeCase {
    const char* what;
    EntryTime time;
    const char* text;  // nullptr: no valid time
};

TEST(EntryTime, FormatsHundredthsAndUtcOffsets) {
    const TimeCase cases[] = {
        {"FAT, two-second steps",
         {Date(2024, 5, 17), Time(12, 34, 56), 0, 0},
         "2024-05-17T12:34:56"},
        {"hundredths past the odd second",
         {Date(2024, 5, 17), Time(12, 34, 56), 150, 0},
         "2024-05-17T12:34:57.50"},
        {"UTC", {Date(2024, 5, 17), Time(12, 34, 56), 0, 0x80}, "2024-05-17T12:34:56+00:00"},
        {"east, in quarter hours",
         {Date(2024, 5, 17), Time(12, 34, 56), 0, 0x80 | 22},
         "2024-05-17T12:34:56+05:30"},
        {"west: seven-bit two's complement",
         {Date(2024, 1, 2), Time(3, 4, 6), 1, 0x80 | 0x70},
         "2024-01-02T03:04:06.01-04:00"},
        {"offset not valid is left out",
         {Date(2024, 1, 2), Time(3, 4, 6), 0, 0x10},
         "2024-01-02T03:04:06"},
        {"no date", {0, Time(3, 4, 6), 0, 0}, nullptr},
        {"hundredths beyond two seconds", {Date(2024, 1, 2), Time(3, 4, 6), 200, 0}, nullptr},
    };
    for (const TimeCase& c : cases) {
        const std::optional<std::string> text = FormatEntryTime(c.time);
        if (c.text == nullptr) {
            EXPECT_FALSE(text.has_value()) << c.what;
        } else {
            EXPECT_EQ(text.value_or("(none)"), c.text) << c.what;
        }
    }
    // The low seven bits are signed quarter hours: 0x40 is -64, so -960 minutes, just as 0x70
    // above is -16, or -04:00.
    EXPECT_EQ(UtcOffsetMinutes({0, 0, 0, 0x80 | 0x40}), -16 * 60);  // the lowest offset
    EXPECT_EQ(UtcOffsetMinutes({0, 0, 0, 0x3F}), std::nullopt);
}

TEST(EntryTime, ExfatKeepsTheTimeInTheLowWord) {
    const EntryTime t = ExfatEntryTime(0x58B16A4Fu, 7, 0x84);
    EXPECT_EQ(t.date, 0x58B1);
    EXPECT_EQ(t.time, 0x6A4F);
    EXPECT_EQ(t.centiseconds, 7);
    // 0x84 is the valid bit plus 4 quarter hours.
    EXPECT_EQ(UtcOffsetMinutes(t), 60);
}

}  // namespace
