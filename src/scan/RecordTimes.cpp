#include "scan/RecordTimes.h"

#include "scan/EntryChecks.h"
#include "scan/FoundEntry.h"
#include "volume/DiskLayout.h"

namespace {

// Writes `value` as `width` decimal digits at `at`; once for every record, so no printf.
void PutDigits(std::string& text, size_t at, unsigned value, size_t width) {
    for (size_t i = width; i-- > 0; value /= 10) text[at + i] = static_cast<char>('0' + value % 10);
}

// A FAT date (and time) as ISO 8601; nullopt when the fields hold no valid one. Checked
// fields fit their widths: a 4-digit year up to 2107, two digits for the rest.
std::optional<std::string> FatDateText(uint16_t date) {
    if (!CheckDate(date)) return std::nullopt;
    std::string text = "0000-00-00";
    PutDigits(text, 0, 1980u + (date >> 9), 4);
    PutDigits(text, 5, (date >> 5) & 0x0Fu, 2);
    PutDigits(text, 8, date & 0x1Fu, 2);
    return text;
}

}  // namespace

// Whether the record holds the 32 bytes of a directory entry: live directories and lost
// directories of the complete scan do not.
bool RecordHoldsEntry(const FoundEntry& entry) {
    return entry.kind != KIND_DIR && entry.rawEntry[DIR_NAME] != 0;
}

std::optional<std::string> EntryModified(const FoundEntry& entry) {
    if (entry.kind == KIND_DIR) return std::nullopt;
    return FormatEntryTime(entry.modified);
}

std::optional<std::string> EntryCreated(const FoundEntry& entry) {
    if (!RecordHoldsEntry(entry)) return std::nullopt;
    return FormatEntryTime(entry.created);
}

// FAT keeps the day of the last access only; exFAT the moment.
std::optional<std::string> EntryAccessed(const FoundEntry& entry) {
    if (!RecordHoldsEntry(entry)) return std::nullopt;
    const EntryTime& t = entry.accessed;
    if (t.time == 0 && t.centiseconds == 0 && t.utcOffset == 0) return FatDateText(t.date);
    return FormatEntryTime(t);
}
