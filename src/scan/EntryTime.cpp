/*
 * Turns the packed date and time words of FAT and exFAT entries into EntryTime values, and those
 * into ISO 8601 text. The text is built only after the date, time and hundredths pass their
 * checks, because the digit writer does not notice a value too wide for its field.
 */
#include "scan/EntryTime.h"

#include <cstdlib>

#include "scan/EntryChecks.h"
#include "scan/FoundEntry.h"
#include "volume/DiskLayout.h"
#include "volume/LittleEndian.h"

namespace {

constexpr uint8_t kMaxCentiseconds = 199;
constexpr int kMinutesPerQuarter = 15;

// Writes `value` as `width` decimal digits at `at`.
void PutDigits(std::string& text, size_t at, unsigned value, size_t width) {
    // Fills from the last digit backwards, so short values get leading zeros and digits beyond the
    // width are dropped.
    for (size_t i = width; i-- > 0; value /= 10) text[at + i] = static_cast<char>('0' + value % 10);
}

}  // namespace

std::optional<int> UtcOffsetMinutes(const EntryTime& t) {
    if ((t.utcOffset & ENTRY_TIME_UTC_OFFSET_VALID) == 0) return std::nullopt;
    int quarters = t.utcOffset & 0x7F;
    // 0xFC leaves 0x7C, which is 124 and becomes -4 quarters, or -60 minutes.
    if (quarters >= 0x40) quarters -= 0x80;  // seven-bit two's complement
    return quarters * kMinutesPerQuarter;
}

bool IsValidEntryTime(const EntryTime& t) {
    return CheckDate(t.date) && CheckTime(t.time) && t.centiseconds <= kMaxCentiseconds;
}

// Once for every listed record, so no printf: each field is written as its digits.
std::optional<std::string> FormatEntryTime(const EntryTime& t) {
    if (!IsValidEntryTime(t)) return std::nullopt;
    // A seconds field of 28 with 125 hundredths gives 5725, written as 57.25. The hundredths can
    // carry into the seconds.
    const unsigned hundredths = (t.time & 0x1Fu) * 200u + t.centiseconds;
    // Checked fields fit their widths: a 4-digit year up to 2107, two digits for the rest.
    std::string text = "0000-00-00T00:00:00";
    PutDigits(text, 0, 1980u + (t.date >> 9), 4);
    PutDigits(text, 5, (t.date >> 5) & 0x0Fu, 2);
    PutDigits(text, 8, t.date & 0x1Fu, 2);
    PutDigits(text, 11, t.time >> 11u, 2);
    PutDigits(text, 14, (t.time >> 5) & 0x3Fu, 2);
    PutDigits(text, 17, hundredths / 100, 2);
    if (hundredths % 100 != 0) {
        text += ".00";
        PutDigits(text, 20, hundredths % 100, 2);
    }
    if (const auto offset = UtcOffsetMinutes(t)) {
        // The offset starts at 19 or 22, depending on whether a fraction was written.
        const size_t at = text.size();
        text += *offset < 0 ? "-00:00" : "+00:00";
        // The sign is already in the text, so -330 is split as 330 into 05 and 30.
        const auto minutes = static_cast<unsigned>(std::abs(*offset));
        PutDigits(text, at + 1, minutes / 60, 2);
        PutDigits(text, at + 4, minutes % 60, 2);
    }
    return text;
}

EntryTime ExfatEntryTime(uint32_t timestamp, uint8_t centiseconds, uint8_t utcOffset) {
    return {static_cast<uint16_t>(timestamp >> 16), static_cast<uint16_t>(timestamp & 0xFFFF),
            centiseconds, utcOffset};
}

// The zero offset byte has its valid bit clear, so FAT times are formatted without an offset from
// UTC. An access date reads as midnight.
void SetFatEntryTimes(FoundEntry& record, const uint8_t* entry) {
    record.created = {ReadLe16(entry + DIR_CREATE_DATE), ReadLe16(entry + DIR_CREATE_TIME),
                      entry[DIR_CREATE_10MS], 0};
    record.modified = {ReadLe16(entry + DIR_DATE), ReadLe16(entry + DIR_TIME), 0, 0};
    record.accessed = {ReadLe16(entry + DIR_ACCESS_DATE), 0, 0, 0};
}
