#pragma once

#include <cstdint>
#include <ctime>

#include "scan/FoundEntry.h"

// The dates a recovered file or rebuilt directory takes from its entry.
struct EntryTimes {
    bool hasModified = false;
    timespec modified{};
    bool hasAccessed = false;
    timespec accessed{};
};

// A FAT date and time as the entry stores them (local time, two-second steps) as a moment;
// false when the fields hold no valid date.
bool FatLocalTime(uint16_t date, uint16_t time, timespec& moment);

// A moment given as a calendar date and time with its offset east of UTC in minutes, as
// exFAT stores it (`fraction` in hundredths of a second); false when the fields are no date.
bool CalendarTimeWithOffset(int year, int month, int day, int hour, int minute, int second,
                            int hundredths, int offsetMinutes, timespec& moment);

// The modification time and the access day of a FAT entry (its 32 bytes as read).
EntryTimes FatEntryTimes(const uint8_t (&raw)[32]);

// The times that `volume` gives for `entry`: a volume that stores them its own way (exFAT,
// with UTC offsets) answers through its `EntryTimes` operation; the FAT volumes keep them in
// the 32-byte entry.
template <class Volume>
EntryTimes TimesOfEntry(const Volume& volume, const FoundEntry& entry) {
    // An incomplete Volume would answer the question below with "no" and silently take the
    // FAT times: the caller must include the volume's header.
    static_assert(sizeof(Volume) > 0);
    if constexpr (requires { volume.EntryTimes(entry); }) {
        return volume.EntryTimes(entry);
    } else {
        return FatEntryTimes(entry.rawEntry);
    }
}
