#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "scan/EntryTime.h"

class ExfatUpcaseTable;

// What is wrong with an exFAT entry set, added together; 0 for a sound set. A deleted set is
// believed only without the first six: each means the entries are not one file's set, or were
// changed after the delete. A checksum that fails alone keeps the set, rated lower.
inline constexpr int EXFAT_SET_BAD_COUNT = 1;      // secondary count out of range or cut off
inline constexpr int EXFAT_SET_BAD_STREAM = 2;     // no stream extension right after the file entry
inline constexpr int EXFAT_SET_BAD_NAME = 4;       // name length 0, name entries missing, bad units
inline constexpr int EXFAT_SET_BAD_HASH = 8;       // name hash differs from the up-cased name's
inline constexpr int EXFAT_SET_MIXED_STATE = 16;   // in-use bits differ within the set
inline constexpr int EXFAT_SET_BAD_LENGTHS = 32;   // valid data length beyond the data length
inline constexpr int EXFAT_SET_BAD_CHECKSUM = 64;  // set checksum differs (bit 7 restored)
inline constexpr int EXFAT_SET_INCONSISTENT = EXFAT_SET_BAD_COUNT | EXFAT_SET_BAD_STREAM |
                                              EXFAT_SET_BAD_NAME | EXFAT_SET_BAD_HASH |
                                              EXFAT_SET_MIXED_STATE | EXFAT_SET_BAD_LENGTHS;

// One file's entry set as read: the file entry, the stream extension and the name entries.
struct ExfatEntrySet {
    bool inUse = false;  // bit 7 of the file entry's type; a delete clears it on every entry
    uint8_t secondaryCount = 0;
    uint16_t attributes = 0;
    EntryTime created;
    EntryTime modified;
    EntryTime accessed;
    uint8_t streamFlags = 0;
    uint8_t nameLength = 0;
    uint16_t nameHash = 0;
    uint64_t validDataLength = 0;
    uint32_t firstCluster = 0;
    uint64_t dataLength = 0;
    std::u16string name;
    uint8_t fileEntry[32] = {};
    uint8_t streamEntry[32] = {};
    int problems = 0;

    bool IsDirectory() const;
    bool NoFatChain() const;
    size_t EntryCount() const { return size_t{secondaryCount} + 1; }
};

// Reads the set whose file entry (type 0x85, or 0x05 once deleted) is at `entries`, with
// `available` entries from there to the end of what was read of the directory. Nothing beyond
// `available` entries is touched.
ExfatEntrySet ReadExfatEntrySet(const uint8_t* entries, size_t available,
                                const ExfatUpcaseTable& upcase);

// The set checksum over `count` entries as they were in use: bit 7 of every type byte set,
// the checksum field itself left out.
uint16_t ExfatSetChecksum(const uint8_t* entries, size_t count);

// A UTF-16 name as UTF-8; a lone surrogate becomes "_".
std::string Utf16ToUtf8(const std::u16string& name);
