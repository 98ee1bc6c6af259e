#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class FoundEntryArray;
struct FoundEntry;

// One row of `varnel list`: a found file or directory, copied out of the entry list so that it
// outlives the volume it was found on.
struct ListedRecord {
    char drive = 0;     // the drive letter it was found on
    int partition = 0;  // partition number in the source, 0 without a partition table
    int index = 0;
    int32_t kind = 0;
    std::string name;
    std::string path;
    uint32_t size = 0;
    uint8_t rating = 0;
    uint32_t startCluster = 0;
    int32_t level = 0;
    std::optional<std::string> modified;  // ISO 8601, "2024-05-17T12:34:56"

    bool IsFile() const;
};

// The listed records of one drive's entry list, in list order.
std::vector<ListedRecord> CollectListedRecords(const FoundEntryArray& entries, char drive,
                                               int partition);

// "file", "dir" or "deleted-dir".
std::string KindName(int32_t kind);
// The date and time of the directory entry a record was read from, as ISO 8601; nullopt when
// the entry's date or time is not valid, or when the record has no entry (live directories).
std::optional<std::string> EntryModified(const FoundEntry& entry);
// Text for a terminal: control characters (a crafted name may hold escape sequences) shown
// as \xNN, and the backslash itself as "\\".
std::string TerminalSafe(const std::string& text);

// The three output formats. `withDrive` adds the drive letter and partition number, for a
// source that holds several FAT partitions.
void WriteListText(std::ostream& out, const std::vector<ListedRecord>& records);
nlohmann::ordered_json ListJson(const std::vector<ListedRecord>& records, bool withDrive);
void WriteListCsv(std::ostream& out, const std::vector<ListedRecord>& records, bool withDrive);

// One CSV field, quoted as RFC 4180 asks when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text);
