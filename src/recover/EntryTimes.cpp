/*
 * Turns the packed dates of directory entries into moments. Both conversions first reject fields
 * outside the calendar, then fill a std::tm. They differ in the zone: one reads the fields as this
 * machine's local time, the other as UTC and then takes off a given offset. On false the caller's
 * `moment` stays untouched.
 */
#include "recover/EntryTimes.h"

#include "volume/DiskLayout.h"
#include "volume/LittleEndian.h"

namespace {

constexpr int FAT_EPOCH_YEAR = 1980;
constexpr int TM_EPOCH_YEAR = 1900;

// Day 0 and month 0 fail, so an all-zero date counts as no date.
bool ValidCalendar(int month, int day, int hour, int minute, int second) {
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 && minute <= 59 &&
           second <= 59;
}

std::tm CalendarTm(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - TM_EPOCH_YEAR;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;  // whatever the zone's rules say held on that day
    return tm;
}

}  // namespace

bool FatLocalTime(uint16_t date, uint16_t time, timespec& moment) {
    // Day in bits 0-4, month in bits 5-8, years since 1980 above them: 0x5A21 is 1 January 2025.
    const int day = date & 0x1F;
    const int month = (date >> 5) & 0x0F;
    const int year = FAT_EPOCH_YEAR + (date >> 9);
    // Five bits of two-second steps reach 62, which ValidCalendar then rejects.
    const int second = (time & 0x1F) * 2;
    const int minute = (time >> 5) & 0x3F;
    const int hour = time >> 11;
    if (!ValidCalendar(month, day, hour, minute, second)) return false;
    // FAT keeps the local time of the machine that wrote it; this machine's zone is the best
    // guess of it, as for every FAT driver.
    std::tm tm = CalendarTm(year, month, day, hour, minute, second);
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return false;
    moment = {t, 0};
    return true;
}

bool CalendarTimeWithOffset(int year, int month, int day, int hour, int minute, int second,
                            int hundredths, int offsetMinutes, timespec& moment) {
    if (!ValidCalendar(month, day, hour, minute, second) || hundredths < 0 || hundredths > 199)
        return false;
    std::tm tm = CalendarTm(year, month, day, hour, minute, second);
    tm.tm_isdst = 0;
    const std::time_t t = timegm(&tm);
    if (t == static_cast<std::time_t>(-1)) return false;
    const long extraSeconds = hundredths / 100;
    // Local time minus its offset gives UTC: 12:00 at +120 minutes is 10:00. 150 hundredths add
    // one second and 500,000,000 ns.
    moment = {t + extraSeconds - static_cast<std::time_t>(offsetMinutes) * 60,
              (hundredths % 100) * 10'000'000L};
    return true;
}

EntryTimes FatEntryTimes(const uint8_t (&raw)[32]) {
    EntryTimes times;
    times.hasModified =
        FatLocalTime(ReadLe16(raw + DIR_DATE), ReadLe16(raw + DIR_TIME), times.modified);
    // Only a date is read for the access, so the moment is local midnight.
    times.hasAccessed = FatLocalTime(ReadLe16(raw + DIR_ACCESS_DATE), 0, times.accessed);
    return times;
}
