/*
 * Unpacks the packed words of a directory entry and judges whether dates and times are plausible.
 * Each function works from its arguments alone and keeps no state. CheckEntryOn flags a date only
 * when CheckDate refuses it and DateAsDriversWriteIt answers No, so the two must split the word
 * alike.
 */
#include "scan/EntryChecks.h"

#include "volume/DiskLayout.h"
#include "volume/LittleEndian.h"

namespace {

constexpr unsigned DATE_LAST_YEAR = 119;  // 2099
// The field counts two-second steps: a stored 30 gives 60 and passes, 31 gives 62 and fails.
constexpr unsigned TIME_LAST_SECOND = 60;
constexpr unsigned TIME_LAST_MINUTE = 59;
constexpr unsigned TIME_LAST_HOUR = 23;
constexpr unsigned MONTHS = 12;
constexpr uint32_t FAT32_CLUSTER_MASK = 0x0FFFFFFF;

}  // namespace

bool CheckDate(uint16_t date) {
    const unsigned day = date & 0x1F;
    const unsigned month = (date >> 5) & 0x0F;
    const unsigned year = date >> 9;
    // The day is not held against the month's length: 31 February passes.
    return date != 0 && day != 0 && month != 0 && month <= MONTHS && year <= DATE_LAST_YEAR;
}

const char* RatingName(uint8_t rating) {
    switch (rating) {
        case RATING_GOOD:
            return "good";
        case RATING_LOST:
            return "lost";
        case RATING_EMPTY:
            return "empty";
        // RATING_FAIR, and any value outside the four.
        default:
            return "fair";
    }
}

UnrecordedDate DateAsDriversWriteIt(uint16_t date) {
    if (date == 0) return UnrecordedDate::Zero;
    const unsigned day = date & 0x1F;
    const unsigned month = (date >> 5) & 0x0F;
    const unsigned year = date >> 9;
    // 0x5801 is day 1, month 0, year 44 (2024), so MonthZero; 0x5800, with day 0 as well, stays
    // No.
    if (month == 0 && day != 0 && year <= DATE_LAST_YEAR) return UnrecordedDate::MonthZero;
    return UnrecordedDate::No;
}

bool CheckTime(uint16_t time) {
    const unsigned seconds = (time & 0x1F) * 2u;
    const unsigned minutes = (time >> 5) & 0x3F;
    const unsigned hours = time >> 11;
    return seconds <= TIME_LAST_SECOND && minutes <= TIME_LAST_MINUTE && hours <= TIME_LAST_HOUR;
}

uint32_t FatEntryStartCluster(const uint8_t* entry) {
    return ReadLe16(entry + DIR_CLUSTER_LOW);
}

uint32_t Fat32EntryStartCluster(const uint8_t* entry) {
    // Held in 32 bits so that the shift stays unsigned: high 0xF001 and low 0x0002 give
    // 0x00010002.
    const uint32_t high = ReadLe16(entry + DIR_CLUSTER_HIGH);
    return ((high << 16) + ReadLe16(entry + DIR_CLUSTER_LOW)) & FAT32_CLUSTER_MASK;
}
