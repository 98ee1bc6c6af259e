/*
 * Decides from a cluster's raw bytes whether it is the first cluster of a FAT directory, a later
 * one, or no directory at all. The classifier walks the fixed-size entries in order, sends each to
 * the long-name or short-entry checks, and gives up at the first one that fails. What it learns
 * about the cluster's two edges goes into the returned shape, so that two shapes can later be
 * compared for a long name crossing from one cluster to the next. Nothing is kept between calls,
 * and callers must look at `kind` before trusting the other fields.
 */
#include "scan/DirectoryCluster.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "scan/EntryChecks.h"
#include "scan/LongNames.h"
#include "volume/DiskLayout.h"
#include "volume/LittleEndian.h"

namespace {

constexpr uint8_t STORED_E5 = 0x05;  // a name that really begins with 0xE5
constexpr uint8_t BLANK = 0x20;
constexpr uint8_t ATTR_FIRST_INVALID = 0x40;
constexpr uint8_t CASE_BITS = 0x18;  // byte 12: lower-case base and extension
constexpr uint8_t LAST_TENTHS = 199;
constexpr uint8_t LFN_LAST_FLAG = 0x40;
// 19 slots hold only 247 characters, so the longest name needs a twentieth.
constexpr uint8_t LFN_MAX_ORDINAL = 20;  // 255 characters, 13 a slot
constexpr size_t LFN_TYPE = 12;
// The gaps step over the attribute, type and checksum bytes (11 to 13) and the cluster word at 26.
constexpr size_t LFN_UNIT_OFFSETS[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
constexpr size_t DIR_NT_FLAGS = 12;
constexpr size_t DIR_CREATION_TENTHS = 13;
constexpr size_t DIR_CREATION_TIME = 14;
constexpr size_t DIR_CREATION_DATE = 16;
constexpr size_t DIR_ACCESS_DATE = 18;
// FAT32 cluster numbers have 28 bits; the four reserved bits are the top of the high word.
constexpr uint32_t FAT32_HIGH_NIBBLE = 0xF000;

// Blank passes because it pads short names; '.' fails, which also keeps misplaced dot entries out.
bool IsLegalShortNameByte(uint8_t b) {
    if (b < BLANK || b == 0x7F) return false;
    return std::string_view("\"*+,./:;<=>?[\\]|").find(static_cast<char>(b)) ==
           std::string_view::npos;
}

bool IsLegalNameUnit(uint16_t u) {
    if (u < BLANK) return false;
    // Units above 0x7F must be accepted before the cast to char: 0x013A would otherwise be cut to
    // 0x3A and refused as ':'.
    return u > 0x7F ||
           std::string_view("\"*/:<>?\\|").find(static_cast<char>(u)) == std::string_view::npos;
}

// A slot's 13 characters: legal ones, then (when the name ends in it) a 0 and the 0xFFFF
// padding drivers put after it.
bool HasWellFormedUnits(const uint8_t* e) {
    // A slot filled by all 13 characters has no terminator, so reaching the end without one is
    // fine.
    bool ended = false;
    for (size_t offset : LFN_UNIT_OFFSETS) {
        const uint16_t u = ReadLe16(e + offset);
        if (ended) {
            if (u != 0xFFFF && u != 0) return false;
        } else if (u == 0) {
            ended = true;
        } else if (!IsLegalNameUnit(u)) {
            return false;
        }
    }
    return true;
}

bool IsWellFormedSlot(const uint8_t* e) {
    if (e[LFN_TYPE] != 0 || ReadLe16(e + DIR_CLUSTER_LOW) != 0) return false;
    const uint8_t sequence = e[LFN_SEQUENCE];
    // Deletion overwrites the sequence byte, so a deleted slot has no ordinal left to check. In a
    // live one, 0x43 is ordinal 3 with the last-slot flag.
    if (sequence != DIR_ENTRY_DELETED) {
        const uint8_t ordinal = sequence & static_cast<uint8_t>(~LFN_LAST_FLAG);
        if ((sequence & 0x80) != 0 || ordinal == 0 || ordinal > LFN_MAX_ORDINAL) return false;
    }
    return HasWellFormedUnits(e);
}

bool IsDot(const uint8_t* e) {
    return e[0] == '.' && std::all_of(e + 1, e + 11, [](uint8_t b) { return b == BLANK; });
}

bool IsDotDot(const uint8_t* e) {
    return e[0] == '.' && e[1] == '.' &&
           std::all_of(e + 2, e + 11, [](uint8_t b) { return b == BLANK; });
}

bool HasLegalName(const uint8_t* e) {
    const uint8_t first = e[0];
    // 0x05 lies below the blank and would fail the ordinary byte test, though it is a valid first
    // byte.
    if (first != DIR_ENTRY_DELETED && first != STORED_E5 && !IsLegalShortNameByte(first))
        return false;
    return std::all_of(e + 1, e + 11, IsLegalShortNameByte);
}

bool HasValidStamps(const uint8_t* e, bool writeDateMayBeZero) {
    if ((e[DIR_NT_FLAGS] & ~CASE_BITS) != 0 || e[DIR_CREATION_TENTHS] > LAST_TENTHS) return false;
    const uint16_t cDate = ReadLe16(e + DIR_CREATION_DATE);
    const uint16_t cTime = ReadLe16(e + DIR_CREATION_TIME);
    // Creation and access stamps are optional: the creation pair is either wholly zero or valid in
    // both halves. The write stamp is required, except in dot entries, whose caller passes true.
    if (!(cDate == 0 && cTime == 0) && !(CheckDate(cDate) && CheckTime(cTime))) return false;
    const uint16_t aDate = ReadLe16(e + DIR_ACCESS_DATE);
    if (aDate != 0 && !CheckDate(aDate)) return false;
    const uint16_t date = ReadLe16(e + DIR_DATE);
    const uint16_t time = ReadLe16(e + DIR_TIME);
    if (writeDateMayBeZero && date == 0 && time == 0) return true;
    return CheckDate(date) && CheckTime(time);
}

// `ok` is only ever cleared here, so the caller must set it to true first. The number is returned
// even when the reserved bits are wrong.
uint32_t StartOf(const uint8_t* e, const DirectoryClusterRules& r, bool& ok) {
    const uint16_t high = ReadLe16(e + DIR_CLUSTER_HIGH);
    if (r.isFat32 ? (high & FAT32_HIGH_NIBBLE) != 0 : high != 0) ok = false;
    return (uint32_t{high} << 16 | ReadLe16(e + DIR_CLUSTER_LOW));
}

// A file or subdirectory entry, live or deleted, other than "." and "..".
bool IsPlausibleShortEntry(const uint8_t* e, const DirectoryClusterRules& r) {
    const uint8_t attributes = e[DIR_ATTRIBUTES];
    // The label bit is also part of the long-name attribute value, so slots must be sorted out
    // before this check is reached.
    if (attributes >= ATTR_FIRST_INVALID || (attributes & ATTR_VOLUME_LABEL) != 0) return false;
    if (!HasLegalName(e) || !HasValidStamps(e, false)) return false;
    bool ok = true;
    const uint32_t start = StartOf(e, r, ok);
    const uint32_t size = ReadLe32(e + DIR_SIZE);
    // Keeping start below the limit also keeps the subtraction in the size check from wrapping.
    // With a limit of 1000, start 998 and 4096-byte clusters, a file may have at most 8192 bytes.
    if (!ok || start >= r.clusterLimit) return false;
    if (attributes & ATTR_DIRECTORY) return size == 0 && start >= 2;
    if (size == 0) return start == 0;
    // A file cannot hold more than the clusters from its start to the end of the volume.
    return start >= 2 && size <= static_cast<uint64_t>(r.clusterLimit - start) * r.bytesPerCluster;
}

// Checks neither the name nor the range of `start`; both are left to the caller. `start` is
// written even when the result is false.
bool IsPlausibleDotEntry(const uint8_t* e, const DirectoryClusterRules& r, uint32_t& start) {
    bool ok = true;
    start = StartOf(e, r, ok);
    return ok && (e[DIR_ATTRIBUTES] & ATTR_DIRECTORY) != 0 &&
           (e[DIR_ATTRIBUTES] & ATTR_VOLUME_LABEL) == 0 && e[DIR_ATTRIBUTES] < ATTR_FIRST_INVALID &&
           ReadLe32(e + DIR_SIZE) == 0 && HasValidStamps(e, true);
}

// "." naming the cluster itself and ".." naming the root (0) or another cluster.
bool BeginsWithDotEntries(const uint8_t* bytes, uint32_t cluster, const DirectoryClusterRules& r,
                          uint32_t& parent) {
    // The caller has already matched the "." name and made sure that two entries fit. `parent` may
    // be set even on failure.
    uint32_t self = 0;
    if (!IsPlausibleDotEntry(bytes, r, self) || self != cluster) return false;
    const uint8_t* dotDot = bytes + DIR_ENTRY_SIZE;
    if (!IsDotDot(dotDot) || !IsPlausibleDotEntry(dotDot, r, parent)) return false;
    return parent == 0 || (parent >= 2 && parent < r.clusterLimit && parent != cluster);
}

}  // namespace

bool IsZeroMarkedEntry(const uint8_t* entry) {
    return entry[DIR_NAME] == DIR_ENTRY_END &&
           std::any_of(entry + 1, entry + DIR_ENTRY_SIZE, [](uint8_t b) { return b != 0; });
}

DirectoryClusterShape ClassifyDirectoryCluster(const uint8_t* bytes, size_t size, uint32_t cluster,
                                               const DirectoryClusterRules& rules) {
    DirectoryClusterShape shape;
    const size_t count = size / DIR_ENTRY_SIZE;
    if (count < 2 || bytes[0] == DIR_ENTRY_END) return shape;
    const bool first = IsDot(bytes);
    if (first && !BeginsWithDotEntries(bytes, cluster, rules, shape.parentCluster)) return shape;

    size_t shortEntries = 0;
    size_t end = count;
    for (size_t i = first ? 2 : 0; i < count; ++i) {
        const uint8_t* e = bytes + i * DIR_ENTRY_SIZE;
        uint8_t deleted[DIR_ENTRY_SIZE];
        if (IsZeroMarkedEntry(e)) {
            // The input is const, so the deletion mark goes into a local copy, which then passes
            // the same checks as an entry deleted with 0xE5.
            std::copy_n(e, DIR_ENTRY_SIZE, deleted);
            deleted[DIR_NAME] = DIR_ENTRY_DELETED;
            e = deleted;
        } else if (e[DIR_NAME] == DIR_ENTRY_END) {
            end = i;
            break;
        }
        if (e[DIR_ATTRIBUTES] == ATTR_LONG_NAME) {
            if (!IsWellFormedSlot(e)) return shape;
        } else if (IsPlausibleShortEntry(e, rules)) {
            ++shortEntries;
        } else {
            return shape;  // a dot entry out of place fails here too: '.' is no name byte
        }
    }
    // With 128 entries of 32 bytes and the marker at index 5, bytes 160 to 4095 must all be zero.
    if (end < count && !std::all_of(bytes + end * DIR_ENTRY_SIZE, bytes + count * DIR_ENTRY_SIZE,
                                    [](uint8_t b) { return b == 0; }))
        return shape;
    // Slots alone are too little evidence for a later cluster; a first one is already vouched for
    // by its dot entries.
    if (!first && shortEntries == 0) return shape;

    shape.kind = first ? DirectoryClusterKind::First : DirectoryClusterKind::Later;
    shape.full = end == count;
    const uint8_t* last = bytes + (count - 1) * DIR_ENTRY_SIZE;
    if (shape.full && last[DIR_ATTRIBUTES] == ATTR_LONG_NAME) {
        shape.endsInSlots = true;
        shape.trailingChecksum = last[LFN_CHECKSUM];
        // Slots are stored in reverse, so this is the name's first character only if the short
        // entry comes next.
        shape.trailingFirstUnit = ReadLe16(last + LFN_UNIT_OFFSETS[0]);
    }
    if (!first) {
        if (bytes[DIR_ATTRIBUTES] == ATTR_LONG_NAME) {
            shape.beginsWithSlots = true;
            shape.leadingChecksum = bytes[LFN_CHECKSUM];
        } else {
            std::copy_n(bytes, 11, shape.leadingName);
            if (IsZeroMarkedEntry(bytes)) shape.leadingName[0] = DIR_ENTRY_DELETED;
        }
    }
    return shape;
}

DirectoryClusterShape ClassifyForeignDirectoryCluster(const uint8_t* bytes, size_t size,
                                                      const DirectoryClusterRules& rules,
                                                      uint32_t& self) {
    // Both limits are exclusive: the highest numbers accepted are 0xFFF6 and 0x0FFFFFF6.
    constexpr uint32_t kFat16Limit = 0xFFF7, kFat32Limit = 0x0FFFFFF7;
    DirectoryClusterRules anyNumber = rules;
    anyNumber.clusterLimit = rules.isFat32 ? kFat32Limit : kFat16Limit;
    if (size < 2 * DIR_ENTRY_SIZE || !IsDot(bytes) || !IsPlausibleDotEntry(bytes, anyNumber, self))
        return {};
    DirectoryClusterShape shape = ClassifyDirectoryCluster(bytes, size, self, anyNumber);
    // A failed classification may have filled in the parent, so a fresh shape is returned instead.
    return shape.kind == DirectoryClusterKind::First ? shape : DirectoryClusterShape{};
}

bool LongNameRunsAcross(const DirectoryClusterShape& earlier, const DirectoryClusterShape& later) {
    if (!earlier.full || !earlier.endsInSlots || later.kind != DirectoryClusterKind::Later)
        return false;
    // Every slot of one long name carries the same checksum, so no short name is needed here.
    if (later.beginsWithSlots) return later.leadingChecksum == earlier.trailingChecksum;
    uint8_t name[11];
    std::copy_n(later.leadingName, 11, name);
    if (name[0] == DIR_ENTRY_DELETED) {
        // The slot nearest the short entry starts the long name, whose first character an
        // ASCII short name keeps upper-cased.
        const uint16_t unit = earlier.trailingFirstUnit;
        // Beyond ASCII the lost byte cannot be derived from the unit. For a name starting with 'l'
        // (0x6C), 'L' (0x4C) is put back before the checksum is taken.
        if (unit >= 0x80) return false;
        name[0] = static_cast<uint8_t>(std::toupper(unit));
    }
    // The checksum is one byte, so a match shows that the clusters can belong together, not that
    // they do.
    return LongNameChecksum(name) == earlier.trailingChecksum;
}
