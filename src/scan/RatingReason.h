#pragma once

#include <cstdint>
#include <string>

class FoundEntryArray;

// Why a file was rated as it was. Stored as a code in the record (with the cluster or the other
// record it names) and turned into text only when shown: a listing of a million files keeps
// a few bytes per file, not a sentence.
inline constexpr uint8_t REASON_NONE = 0;              // not a rated file
inline constexpr uint8_t REASON_ALL_FREE = 1;          // "all clusters free"
inline constexpr uint8_t REASON_EMPTY = 2;             // size 0: nothing to read
inline constexpr uint8_t REASON_CLUSTER_IN_USE = 3;    // reasonValue belongs to another file
inline constexpr uint8_t REASON_PAST_END = 4;          // the file would run past the volume
inline constexpr uint8_t REASON_SHARES_CLUSTERS = 5;   // reasonOther claims some of its clusters
inline constexpr uint8_t REASON_CONTENT_MISMATCH = 6;  // the first bytes are not of the name's type
inline constexpr uint8_t REASON_END_MISMATCH = 7;      // the last bytes lack the type's end mark
inline constexpr uint8_t REASON_START_UNSURE = 8;      // the high word is lost, no start convinced
inline constexpr uint8_t REASON_CONTENT_CONFIRMED = 9;  // all free, and the bytes are of its type
inline constexpr uint8_t REASON_SET_CHECKSUM = 10;      // exFAT: the entry set's checksum fails
inline constexpr uint8_t REASON_CHAIN_UNSURE = 11;      // exFAT: the clusters it names do not hold
// Found by its contents (reasonValue: its CarveFormat): its structure holds to its own end, over
// clusters that follow each other, or that step over files in use; or it breaks after `size`.
inline constexpr uint8_t REASON_CARVED_WHOLE = 12;
inline constexpr uint8_t REASON_CARVED_STEPPED = 13;
inline constexpr uint8_t REASON_CARVED_DAMAGED = 14;
// The entry's size is not where the structure of its content ends (reasonValue: that length,
// reasonOther: the CarveFormat).
inline constexpr uint8_t REASON_SIZE_NOT_STRUCTURE = 15;
// The bytes recovery would write all hold one value (reasonValue): zeros where a later file
// came and went or the card's controller trimmed the clusters.
inline constexpr uint8_t REASON_ONE_BYTE = 16;
// All free, and the first bytes are of its type; its end is checked where the whole file is
// read (recovery).
inline constexpr uint8_t REASON_CONTENT_BEGINS = 17;
// Read in pieces around the clusters other found files claim (the record's pieces; reasonValue:
// the first cluster stepped over, reasonOther: the record claiming it, 0 for a carved file).
inline constexpr uint8_t REASON_STEPPED_OVER = 18;
// Found by its contents, its structure whole over pieces read around what other found files
// claim (reasonValue: its CarveFormat).
inline constexpr uint8_t REASON_CARVED_AROUND = 19;
// A photo whose pieces decode from its first byte to its end (the record's pieces).
inline constexpr uint8_t REASON_PIECES_DECODED = 20;
// A photo that stops decoding after reasonValue bytes, and that no continuation among the free
// clusters after that point makes whole.
inline constexpr uint8_t REASON_PIECES_NOT_DECODED = 21;
// The listing's read of its first bytes failed (reasonValue: the sectors that did not read):
// its content is unknown, and recovery will write zeros there.
inline constexpr uint8_t REASON_UNREADABLE = 22;

// A movie laid out over pieces by its own index, every H.264 or HEVC sample holding where the
// index puts it (the record's pieces; reasonValue: the clusters between pieces whose side is in
// doubt, rated fair when any).
inline constexpr uint8_t REASON_MOVIE_REBUILT = 23;
// A movie whose samples stop holding after reasonValue bytes, and that no later free clusters
// make whole.
inline constexpr uint8_t REASON_MOVIE_BROKEN = 24;
// A movie whose index ("moov") is not found: its media data alone plays as nothing.
inline constexpr uint8_t REASON_MOVIE_NO_INDEX = 25;
// All free, and nothing of its content was read: its type has no check, and its first bytes lie
// far from every place a listing reads anyway. Recovery and preview judge what they read.
inline constexpr uint8_t REASON_CONTENT_NOT_READ = 26;

// Whether the rating rests on a check of the file's whole content over its pieces: such a
// claim stands against others that overlap it.
inline bool WholeContentChecked(uint8_t reason) {
    return reason == REASON_PIECES_DECODED || reason == REASON_MOVIE_REBUILT;
}

// How startCluster was chosen (FAT32 entries whose high word a deleting driver cleared).
inline constexpr uint8_t START_AS_STORED = 0;
inline constexpr uint8_t START_FROM_CONTENT = 1;     // the only free candidate of its type
inline constexpr uint8_t START_FROM_NEIGHBOURS = 2;  // nearest the neighbours' start clusters
inline constexpr uint8_t START_FROM_BOTH = 3;        // of its type, and nearest the neighbours
inline constexpr uint8_t START_CARVED = 4;           // no entry: found by its contents

// The reason of record `index` as a short sentence, "" for records without one:
// "all clusters free", "cluster 120 is in use", "shares clusters with /Old/report.doc",
// "content is not a JPEG", and, where the start cluster was guessed, what it was guessed from.
std::string RatingReasonText(const FoundEntryArray& entries, int index);
