#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A timestamp as a directory entry stores it. FAT and exFAT share the date and time words
// (local time, two-second steps); both may add hundredths of a second (FAT for the creation
// time only), and exFAT may say how far local time was from UTC.
struct EntryTime {
    uint16_t date = 0;         // bits 0-4 day, 5-8 month, 9-15 years since 1980; 0 = none
    uint16_t time = 0;         // bits 0-4 seconds / 2, 5-10 minutes, 11-15 hours
    uint8_t centiseconds = 0;  // 0 .. 199, added to the two-second time
    uint8_t utcOffset = 0;     // exFAT: bit 7 set when bits 0-6 hold quarter hours, signed
};

inline constexpr uint8_t ENTRY_TIME_UTC_OFFSET_VALID = 0x80;

// The offset from UTC in minutes (east positive), when the entry recorded one.
std::optional<int> UtcOffsetMinutes(const EntryTime& t);

// Whether the date and time words name a real moment (as the FAT checks judge them) and the
// hundredths stay below two seconds.
bool IsValidEntryTime(const EntryTime& t);

// ISO 8601: "2024-05-17T12:34:56", with ".25" when hundredths of a second were stored and
// "+02:00" when the offset from UTC is known. Nothing for an invalid time.
std::optional<std::string> FormatEntryTime(const EntryTime& t);

// exFAT keeps time and date in one 32-bit field, the time in the low word.
EntryTime ExfatEntryTime(uint32_t timestamp, uint8_t centiseconds, uint8_t utcOffset);

struct FoundEntry;
// The three times of a 32-byte FAT directory entry (the access time has a date only).
void SetFatEntryTimes(FoundEntry& record, const uint8_t* entry);
