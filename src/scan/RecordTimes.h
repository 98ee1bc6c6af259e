// A record's times as ISO 8601 text, as the listings and reports write them.
#pragma once

#include <optional>
#include <string>

struct FoundEntry;

// Whether the record holds the 32 bytes of a directory entry: live directories and lost
// directories of the complete scan do not.
bool RecordHoldsEntry(const FoundEntry& entry);

// The date and time of the directory entry a record was read from, as ISO 8601; nullopt when
// the entry's date or time is not valid, or when the record has no entry (live directories).
std::optional<std::string> EntryModified(const FoundEntry& entry);
// The same for the creation time and the access day ("2024-05-17"), which many drivers
// leave 0.
std::optional<std::string> EntryCreated(const FoundEntry& entry);
std::optional<std::string> EntryAccessed(const FoundEntry& entry);
