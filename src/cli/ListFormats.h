#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/RecordTimes.h"
#include "scan/UnreadableDirectories.h"

class FoundEntryArray;
class OemCodePage;
struct FoundEntry;

// One row of `varnel list`: a found file or directory as the output formats show it. Records
// are produced one at a time while the drive's volume lives and written at once, so the
// output never holds a second copy of the names and paths of the whole list.
struct ListedRecord {
    char drive = 0;     // the drive letter it was found on
    int partition = 0;  // partition number in the source, 0 without a partition table
    int index = 0;
    int32_t kind = 0;
    bool carved = false;  // a file found by its contents, not through an entry
    std::string name;
    std::optional<std::string> shortName;      // the entry's 8.3 name, '?' for a lost first byte
    bool firstCharLost = false;                // the name still begins with the '?'
    std::optional<std::string> firstCharFrom;  // FirstCharSourceText: where it came from
    std::string path;
    std::optional<std::string> outputName;  // KIND_FILE: the name recover writes it under
    uint64_t size = 0;
    uint8_t rating = 0;
    std::string reason;  // why the file was rated so, "" for directories
    uint32_t startCluster = 0;
    std::optional<uint32_t> clusters;       // KIND_FILE: the clusters its size takes
    std::optional<std::string> attributes;  // AttributeLetters of the entry
    int32_t level = 0;
    std::optional<std::string> created;   // ISO 8601, "2024-05-17T12:34:56"
    std::optional<std::string> modified;  // ISO 8601
    std::optional<std::string> accessed;  // ISO 8601 date, "2024-05-17"

    bool IsFile() const;
};

// What the records of one drive share.
struct ListedDrive {
    char letter = 0;
    int partition = 0;                      // 0 without a partition table
    const OemCodePage* codePage = nullptr;  // of the short names
    uint32_t bytesPerCluster = 0;           // 0 when unknown: no cluster counts
};

// Calls `take` with each listed record of one drive's entry list, in list order. The record
// handed over is reused for the next one; paths come from a stack of the directories above
// the current record, so memory does not grow with the list.
void ForEachListedRecord(const FoundEntryArray& entries, const ListedDrive& drive,
                         const std::function<void(const ListedRecord&)>& take);

// "file", "dir" or "deleted-dir".
std::string KindName(int32_t kind);
// What a listed record is: KindName of its kind, "carved" for a file found by its contents.
std::string KindName(const ListedRecord& record);
// "RHSVDA": the letters of the attribute bits set (read-only, hidden, system, volume label,
// directory, archive), in that order.
std::string AttributeLetters(uint8_t attributes);
// Text for a terminal: control characters (a crafted name may hold escape sequences) shown
// as \xNN, C1 controls as \u0080 to \u009F, and the backslash itself as "\\".
std::string TerminalSafe(const std::string& text);
// The columns `text` (UTF-8) takes on a terminal, so that cells after a name beyond ASCII stay
// aligned: one per code point, two for an East Asian wide one; a broken sequence (a lead byte
// and the continuation bytes that follow it) counts as one, as the replacement character a
// terminal shows for it.
size_t TerminalColumns(std::string_view text);
// A message for a terminal, which may quote found names: control characters escaped as
// TerminalSafe does, but its line breaks and tabs kept and its backslashes as written.
std::string MessageSafe(const std::string& text);

// Output written in large pieces: a record is formatted into memory and handed to the stream
// when enough has gathered, and at the end.
class ListOutput {
  public:
    explicit ListOutput(std::ostream& out) : out_(out) {}
    ~ListOutput() { Flush(); }
    ListOutput(const ListOutput&) = delete;
    ListOutput& operator=(const ListOutput&) = delete;

    std::string& Text() { return text_; }
    void MaybeFlush();
    void Flush();

  private:
    std::ostream& out_;
    std::string text_;
};

// The text format: a table whose columns are as wide as their widest cell. Every record of
// the table is measured first, then the header and the rows are written. `withReason` adds
// the rating's reason as the last column (--verbose): it would crowd the table otherwise;
// `humanSizes` shows sizes as "1.5 MiB" (--human-readable).
class ListTextTable {
  public:
    explicit ListTextTable(bool withReason = false, bool humanSizes = false);
    void Measure(const ListedRecord& record);
    void WriteHeader(ListOutput& out) const;
    void WriteRow(ListOutput& out, const ListedRecord& record) const;

  private:
    bool withReason_;
    bool humanSizes_;
    std::vector<size_t> widths_;
};

// The JSON format: an array of one object per record, written record by record, byte for
// byte as a whole-document dump with an indent of 2 would write it. Every record has every
// field, null where it has no value, so that a script reads a card and a partitioned disk
// alike.
class ListJsonWriter {
  public:
    explicit ListJsonWriter(std::ostream& out);
    void Write(const ListedRecord& record);
    // An item of its own in the array, of kind "unreadable directory": the directory's path,
    // its sector on the source and the cause, so that a reader of the list knows which
    // directory's deleted files it lacks.
    void WriteUnreadableDirectory(char drive, int partition, const UnreadableDirectory& directory);
    void Finish();  // closes the array and ends the line

  private:
    ListOutput out_;
    bool first_ = true;
};

// The CSV format: a header line, then one line per record (RFC 4180, CRLF line ends), the
// same fields as JSON, empty where JSON has null.
class ListCsvWriter {
  public:
    explicit ListCsvWriter(std::ostream& out);  // writes the header
    void Write(const ListedRecord& record);
    void Finish();

  private:
    ListOutput out_;
};

// One CSV field: control characters and the backslash escaped as TerminalSafe does, then
// quoted as RFC 4180 asks when it holds a comma or a quote.
std::string CsvField(const std::string& text);
