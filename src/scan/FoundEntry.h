#pragma once

#include <cstdint>
#include <string_view>

#include "scan/EntryTime.h"
#include "scan/FoundPieces.h"

// What a record stands for. A record keeps its kind as a plain number (records copy as bytes),
// so these stay unscoped and convert to it.
enum RecordKind : int32_t {
    KIND_FILE = 2,
    KIND_DIR = 3,
    KIND_DELETED_DIR = 4,
    KIND_LOST = 6,    // a file found again allocated or unreadable at recovery: no longer listed
    KIND_BLANK = 42,  // the blank record and the sentinels: nothing found
};

// Marks of the fields that a record's kind does not use: the size of directories and
// sentinels, the blank record's directory fields (UNUSED_FIELD) and its first sector.
inline constexpr uint32_t UNUSED_FIELD = 42;
inline constexpr uint32_t UNUSED_SECTOR = 123456789;

// The levels of the two sentinels, which a record's depth never takes: the end of what the
// walk found ("last D"), and the end record of the scan ("scan2 d", "scan2 dummy"), after the
// lost directories of a complete scan.
enum SentinelLevel : int32_t {
    LEVEL_WALK_END = -1,
    LEVEL_SCAN_END = -2,
};

// The longest display name in UTF-8: an exFAT name of 255 UTF-16 units, 3 bytes each at most
// (a surrogate pair is 2 units and 4 bytes); FAT's 10 long-name slots of 13 units need less.
// That plus the terminator.
inline constexpr int FOUND_NAME_SIZE = 766;

// A record's display name: UTF-8, NUL-terminated, at most FOUND_NAME_SIZE - 1 bytes. The record
// holds only where the text is: in the name pool of the entry list that named it
// (FoundEntryArray::SetName), which keeps it as long as the list lives. Records thus stay
// small and copy as plain bytes. A zero-filled record's name reads as "".
class FoundName {
  public:
    FoundName() = default;
    // `text` must outlive every copy of the record: a literal, or text its owner keeps.
    explicit FoundName(const char* text) : text_(text) {}

    operator const char*() const { return text_ != nullptr ? text_ : ""; }

  private:
    const char* text_ = nullptr;
};

// One found entry, directory or sentinel. Copied whole into and out of the entry list; an
// index, never a pointer, refers to one, since the list moves its storage. A list holds one
// per file found, so the fields are laid out widest first, without padding between them; the
// size as text is rendered where it is shown.
struct FoundEntry {
    FoundName name;      // '?' for a lost first character
    FoundPieces pieces;  // KIND_FILE: the clusters it is read from, when not the volume's rule
    uint64_t size;       // KIND_FILE: bytes; directories and sentinels: UNUSED_FIELD
    uint32_t startCluster;
    uint32_t firstSector;      // first sector of startCluster
    int32_t level;             // depth, or LEVEL_WALK_END / LEVEL_SCAN_END
    int32_t kind;              // KIND_*
    uint32_t dirFirstSector;   // first sector of the directory the entry was read in
    uint32_t dirStartCluster;  // start cluster of that directory
    // KIND_FILE: why it was rated as it was (scan/RatingReason.h), rendered only when shown.
    uint32_t reasonValue;  // the cluster the reason names, the type the bytes are, or the format
    int32_t reasonOther;   // the record claiming the same clusters (0 for none), or the format
    uint8_t rawEntry[32];  // the 32-byte entry as read; exFAT: the stream extension
    EntryTime created;     // as the entry stores them; date 0 when it stores none
    EntryTime modified;
    EntryTime accessed;
    uint8_t rating;      // KIND_FILE: 0 "good", anything else "fair"
    uint8_t reason;      // REASON_*
    uint8_t startGuess;  // START_*: how startCluster was chosen
    uint8_t
        firstCharFrom;   // FIRST_CHAR_* (scan/FirstCharSource.h): where the first letter came from
    uint8_t attributes;  // attribute byte of the directory entry
    uint8_t holdsFound;  // 1: a KIND_FILE record lies below this directory
    uint8_t pruneMark;   // 1: no KIND_FILE record lies below: removed after the walk
    uint8_t inRootRegion;  // 1: read by the walk's root-directory call
    uint8_t inDeletedDir;  // 1: read inside a KIND_DELETED_DIR directory
};

// Whether a record only closes a part of the list (the walk's "last D", the scan's end
// record): a sentinel is nobody's parent and nobody's child.
constexpr bool IsSentinel(const FoundEntry& record) {
    return record.level < 0;
}

// `text` cut at a UTF-8 character boundary to at most FOUND_NAME_SIZE - 1 bytes.
std::string_view FitFoundName(std::string_view text);
