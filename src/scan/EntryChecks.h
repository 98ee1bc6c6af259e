#pragma once

#include <cstdint>
#include <map>

// Flags of CheckEntry, added together; 4 is not used.
inline constexpr int ENTRY_BAD_DATE = 1;
inline constexpr int ENTRY_BAD_TIME = 2;
inline constexpr int ENTRY_BAD_ATTRIBUTES = 8;
inline constexpr int ENTRY_BAD_CLUSTER = 16;
inline constexpr int ENTRY_BAD_SIZE = 32;
inline constexpr int ENTRY_BAD_CHAIN = 64;

// What recovering a file would give: its bytes (good), bytes that may not all be its own
// (fair), bytes that are surely not (lost: its clusters hold one byte value throughout, which
// no file of data is), or nothing at all (empty: its size is 0).
inline constexpr uint8_t RATING_GOOD = 0;
inline constexpr uint8_t RATING_FAIR = 1;
inline constexpr uint8_t RATING_LOST = 2;
inline constexpr uint8_t RATING_EMPTY = 3;

// "good", "fair", "lost", "empty": the word every front end and report shows.
const char* RatingName(uint8_t rating);

// The runs of free clusters that ratings have found so far, first cluster -> one past the
// last, kept by a volume for one scan: a damaged volume can hold a million deleted entries
// that all claim the same large free area, and each rating would look at all of it again.
using FreeClusterRuns = std::map<uint64_t, uint64_t>;

// A rating with its reason (scan/RatingReason.h) and the cluster the reason names.
struct RatingVerdict {
    uint8_t rating = RATING_FAIR;
    uint8_t reason = 0;
    uint32_t cluster = 0;
};

bool CheckDate(uint16_t date);
bool CheckTime(uint16_t time);

// A date that names no day but that drivers write: 0, "not recorded" (devices without a clock;
// FAT allows it), or month 0 with a sound day and year (fusefat writes January so). Such an
// entry is sound; its date is shown as not recorded, never as a day made up from it.
enum class UnrecordedDate { No, Zero, MonthZero };
UnrecordedDate DateAsDriversWriteIt(uint16_t date);

// The start cluster of a directory entry: the low word on FAT12/FAT16; on FAT32 the high word
// joins it and the top four bits are dropped.
uint32_t FatEntryStartCluster(const uint8_t* entry);
uint32_t Fat32EntryStartCluster(const uint8_t* entry);
