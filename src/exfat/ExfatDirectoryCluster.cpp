/*
 * Decides from a cluster's bytes alone whether it can be part of a directory, and whether two such
 * clusters share an entry set. Classification first takes the secondaries at the front, then walks
 * the slots set by set until an end marker, the cluster's end or a slot that cannot belong; that
 * last case gives up the whole cluster. What hangs over either edge is copied into the shape, so
 * the second check can join the pieces after the cluster buffer is gone. Joined sets pass the same
 * test as sets found inside one cluster. No state is kept between calls.
 */
#include "exfat/ExfatDirectoryCluster.h"

#include <algorithm>

#include "exfat/ExfatEntrySet.h"
#include "scan/EntryTime.h"
#include "volume/ExfatLayout.h"
#include "volume/LittleEndian.h"

namespace {

constexpr uint16_t LEGAL_ATTRIBUTES = 0x37;  // read-only, hidden, system, directory, archive
constexpr uint8_t LEGAL_STREAM_FLAGS = EXFAT_ALLOCATION_POSSIBLE | EXFAT_NO_FAT_CHAIN;
constexpr uint8_t TYPE_VOLUME_GUID = 0xA0;
constexpr uint8_t TYPE_PADDING = 0xA1;
constexpr uint8_t TYPE_VENDOR_EXTENSION = 0xE0;
constexpr uint8_t TYPE_VENDOR_ALLOCATION = 0xE1;

const uint8_t* EntryAt(const uint8_t* entries, size_t index) {
    return entries + index * EXFAT_ENTRY_SIZE;
}

// Sets the in-use bit, so that a deleted entry and a live one compare equal to the same type
// constant.
uint8_t InUseType(const uint8_t* e) {
    return static_cast<uint8_t>(e[EXFAT_ENTRY_TYPE] | EXFAT_IN_USE);
}

bool IsDeleted(const uint8_t* e) {
    return (e[EXFAT_ENTRY_TYPE] & EXFAT_IN_USE) == 0;
}

bool AllZero(const uint8_t* bytes, size_t size) {
    return std::all_of(bytes, bytes + size, [](uint8_t b) { return b == 0; });
}

// A driver writes no time, or a real one.
bool IsPossibleTime(uint32_t timestamp, uint8_t centiseconds) {
    // All zero means no time was written and is accepted before any decoding.
    if (timestamp == 0 && centiseconds == 0) return true;
    return IsValidEntryTime(ExfatEntryTime(timestamp, centiseconds, 0));
}

// The access time has no centisecond field of its own, so zero is passed for it.
bool IsPlausibleFileEntry(const uint8_t* e) {
    const uint8_t secondaries = e[EXFAT_SECONDARY_COUNT];
    return secondaries >= EXFAT_MIN_SECONDARY_COUNT && secondaries <= EXFAT_MAX_SECONDARY_COUNT &&
           (ReadLe16(e + EXFAT_FILE_ATTRIBUTES) & ~LEGAL_ATTRIBUTES) == 0 && AllZero(e + 6, 2) &&
           AllZero(e + 25, 7) &&
           IsPossibleTime(ReadLe32(e + EXFAT_CREATE_TIME), e[EXFAT_CREATE_10MS]) &&
           IsPossibleTime(ReadLe32(e + EXFAT_MODIFY_TIME), e[EXFAT_MODIFY_10MS]) &&
           IsPossibleTime(ReadLe32(e + EXFAT_ACCESS_TIME), 0);
}

bool IsPlausibleSecondary(const uint8_t* e) {
    switch (InUseType(e)) {
        case EXFAT_TYPE_STREAM:
            return (e[EXFAT_STREAM_FLAGS] & ~LEGAL_STREAM_FLAGS) == 0 && e[2] == 0 &&
                   AllZero(e + 6, 2) && AllZero(e + 16, 4);
        case EXFAT_TYPE_NAME:
            return e[1] == 0;  // general secondary flags: a name allocates nothing
        case TYPE_VENDOR_EXTENSION:
        case TYPE_VENDOR_ALLOCATION:
            return true;
        default:
            return false;
    }
}

bool IsSecondary(const uint8_t* e) {
    return (e[EXFAT_ENTRY_TYPE] & EXFAT_TYPE_SECONDARY) != 0;
}

// The other entries a directory may hold: the root's bitmap, up-case table and label (an old
// root lies in free space after a format), the volume GUID and TexFAT padding.
bool IsPlausibleOtherPrimary(const uint8_t* e) {
    switch (InUseType(e)) {
        case EXFAT_TYPE_BITMAP:
            return (e[EXFAT_BITMAP_FLAGS] & 0xFE) == 0;
        case EXFAT_TYPE_UPCASE:
            return AllZero(e + 1, 3);
        case EXFAT_TYPE_LABEL:
            return e[EXFAT_LABEL_LENGTH] <= EXFAT_LABEL_MAX_UNITS;
        case TYPE_VOLUME_GUID:
            return e[EXFAT_SECONDARY_COUNT] == 0;
        case TYPE_PADDING:
            return true;
        default:
            return false;
    }
}

// The clusters the set names fit the volume the way a driver allocates them.
bool FitsTheVolume(const ExfatEntrySet& set, const ExfatClusterRules& rules) {
    // An empty file names no cluster, and a directory has at least one, so a directory of length
    // zero is refused.
    if (set.dataLength == 0) return set.firstCluster == 0 && !set.IsDirectory();
    if ((set.streamFlags & EXFAT_ALLOCATION_POSSIBLE) == 0) return false;
    if (set.firstCluster < EXFAT_FIRST_CLUSTER || set.firstCluster >= rules.clusterLimit)
        return false;
    if (set.IsDirectory() && set.dataLength % rules.bytesPerCluster != 0) return false;
    // Rounds up without adding to the length, which could overflow: with 4096-byte clusters, 4096
    // bytes give 1 and 4097 give 2. Length zero has returned above, so the subtraction cannot
    // wrap.
    const uint64_t clusters = (set.dataLength - 1) / rules.bytesPerCluster + 1;
    if (clusters > rules.clusterCount) return false;
    // Only a contiguous run has a known end. With a limit of 102, two clusters from 100 fit and
    // three do not. With a FAT chain the clusters may lie anywhere, so their number alone is
    // checked.
    return !set.NoFatChain() || set.firstCluster + clusters <= rules.clusterLimit;
}

// A whole set at `entries` (with `available` entries from there) that a driver wrote: a
// deleted one may have lost only its checksum's agreement, a live one nothing.
bool IsWholeSet(const uint8_t* entries, size_t available, const ExfatClusterRules& rules,
                ExfatEntrySet& set) {
    // `set` is filled even when the answer is false; callers use it only after true. The entry
    // loop below relies on the set's own count, so the consistency test has to come first.
    set = ReadExfatEntrySet(entries, available, *rules.upcase);
    if ((set.problems & EXFAT_SET_INCONSISTENT) != 0) return false;
    if (set.inUse && (set.problems & EXFAT_SET_BAD_CHECKSUM) != 0) return false;
    if (!IsPlausibleFileEntry(entries)) return false;
    for (size_t k = 1; k < set.EntryCount(); ++k)
        if (!IsPlausibleSecondary(EntryAt(entries, k))) return false;
    return FitsTheVolume(set, rules);
}

// The first `present` entries of a set that goes on past the end of the cluster.
bool IsPlausibleSetStart(const uint8_t* entries, size_t present) {
    if (!IsPlausibleFileEntry(entries)) return false;
    for (size_t k = 1; k < present; ++k) {
        const uint8_t* e = EntryAt(entries, k);
        // Only the second entry has a fixed type, the stream extension. For later ones this
        // compares the type with itself, and IsPlausibleSecondary decides.
        const uint8_t expected = k == 1 ? EXFAT_TYPE_STREAM : InUseType(e);
        if (!IsSecondary(e) || InUseType(e) != expected || IsDeleted(e) != IsDeleted(entries) ||
            !IsPlausibleSecondary(e))
            return false;
    }
    return true;
}

}  // namespace

ExfatClusterShape ClassifyExfatDirectoryCluster(const uint8_t* bytes, size_t size,
                                                const ExfatClusterRules& rules) {
    const size_t count = size / EXFAT_ENTRY_SIZE;
    // An empty shape is the answer for "not a directory" throughout, and Kept() is false for it.
    if (count == 0 || rules.upcase == nullptr || rules.bytesPerCluster == 0) return {};
    ExfatClusterShape shape;
    size_t i = 0;
    // Takes no more than one set can own. Secondaries beyond that meet the main loop, which
    // accepts them only when deleted.
    for (; i < count && i < EXFAT_MAX_SECONDARY_COUNT && IsSecondary(EntryAt(bytes, i)); ++i)
        if (!IsPlausibleSecondary(EntryAt(bytes, i))) return {};
    shape.leading.assign(bytes, EntryAt(bytes, i));

    size_t sets = 0;
    size_t end = count;
    while (i < count) {
        const uint8_t* e = EntryAt(bytes, i);
        if (e[EXFAT_ENTRY_TYPE] == EXFAT_TYPE_END) {
            end = i;
            break;
        }
        if (InUseType(e) == EXFAT_TYPE_FILE) {
            const size_t present = count - i;
            // Tested before the whole-set check, since such a set cannot be complete here. With
            // 128 slots, a file entry in slot 126 that counts 2 secondaries needs 3 slots and has
            // 2; both go to `trailing`.
            if (size_t{e[EXFAT_SECONDARY_COUNT]} + 1 > present && IsPlausibleSetStart(e, present)) {
                shape.trailing.assign(e, EntryAt(bytes, count));
                break;
            }
            ExfatEntrySet set;
            if (IsWholeSet(e, present, rules, set)) {
                ++sets;
                if (set.IsDirectory()) shape.subdirectories.push_back(set.firstCluster);
                // Each later file overwrites the value, so the last one stays. First cluster 10
                // with 5000 bytes in 4096-byte clusters gives 12.
                if (!set.IsDirectory() && set.dataLength != 0 && set.NoFatChain())
                    shape.afterLastFile =
                        set.firstCluster +
                        static_cast<uint32_t>((set.dataLength - 1) / rules.bytesPerCluster + 1);
                i += set.EntryCount();
                continue;
            }
            // What is left of a deleted set whose other entries a later set took.
            if (IsDeleted(e) && IsPlausibleFileEntry(e)) {
                // Steps over this one slot only, because a later set may begin in the very next
                // one.
                ++i;
                continue;
            }
            return {};
        }
        // A deleted secondary outside a set is what is left of a longer set whose first
        // entries a shorter one took.
        const bool leftover = IsDeleted(e) && IsSecondary(e) && IsPlausibleSecondary(e);
        if (!leftover && !IsPlausibleOtherPrimary(e)) return {};
        ++i;
    }
    // The check starts at the marker's own slot, so its remaining bytes have to be zero as well.
    if (end < count && !AllZero(EntryAt(bytes, end), (count - end) * EXFAT_ENTRY_SIZE)) return {};
    // Also true after the break for a trailing set, which leaves `end` at `count`.
    shape.full = end == count;
    shape.directory = sets > 0;
    shape.onlyPartsOfSets = sets == 0 && (!shape.leading.empty() || !shape.trailing.empty());
    if (!shape.Kept()) return {};
    return shape;
}

bool ExfatSetRunsAcross(const ExfatClusterShape& earlier, const ExfatClusterShape& later,
                        const ExfatClusterRules& rules) {
    if (earlier.trailing.empty() || rules.upcase == nullptr) return false;
    const size_t have = earlier.trailing.size() / EXFAT_ENTRY_SIZE;
    const size_t whole = size_t{earlier.trailing[EXFAT_SECONDARY_COUNT]} + 1;
    // At least 1, because `trailing` is filled only when the set needs more slots than were left.
    const size_t need = whole - have;
    // More leading entries than needed are allowed; the surplus is not joined.
    if (later.leading.size() / EXFAT_ENTRY_SIZE < need) return false;
    std::vector<uint8_t> joined(earlier.trailing);
    joined.insert(joined.end(), later.leading.begin(),
                  later.leading.begin() + static_cast<std::ptrdiff_t>(need * EXFAT_ENTRY_SIZE));
    ExfatEntrySet set;
    return IsWholeSet(joined.data(), whole, rules, set);
}
