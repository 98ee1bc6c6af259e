/*
 * Decodes one exFAT entry set from raw directory bytes and notes each inconsistency as a bit in
 * `problems` instead of rejecting the set. The order is fixed: the file entry gives the secondary
 * count that bounds later reads, the stream extension gives the name length, and the name must be
 * complete before its hash is compared. A bad count or a missing stream extension ends the reading
 * early, leaving the later fields at their defaults.
 */
#include "exfat/ExfatEntrySet.h"

#include <algorithm>
#include <cstring>

#include "exfat/ExfatUpcase.h"
#include "scan/CodePage.h"
#include "volume/ExfatLayout.h"
#include "volume/LittleEndian.h"

namespace {

const uint8_t* EntryAt(const uint8_t* entries, size_t index) {
    return entries + index * EXFAT_ENTRY_SIZE;
}

// A delete clears bit 7, so 0x05 compares as 0x85 here and live and deleted sets go through the
// same type checks.
uint8_t TypeInUse(uint8_t type) {
    return static_cast<uint8_t>(type | EXFAT_IN_USE);
}

// Characters no exFAT name may hold; a driver refuses them, so a set that has them was never
// written by one.
bool IsForbiddenNameUnit(char16_t unit) {
    if (unit < 0x20) return true;
    switch (unit) {
        case u'"':
        case u'*':
        case u'/':
        case u':':
        case u'<':
        case u'>':
        case u'?':
        case u'\\':
        case u'|':
            return true;
        default:
            return false;
    }
}

void ReadTimes(const uint8_t* file, ExfatEntrySet& set) {
    set.created = ExfatEntryTime(ReadLe32(file + EXFAT_CREATE_TIME), file[EXFAT_CREATE_10MS],
                                 file[EXFAT_CREATE_UTC_OFFSET]);
    set.modified = ExfatEntryTime(ReadLe32(file + EXFAT_MODIFY_TIME), file[EXFAT_MODIFY_10MS],
                                  file[EXFAT_MODIFY_UTC_OFFSET]);
    // The access time has no 10 ms field, hence the 0.
    set.accessed =
        ExfatEntryTime(ReadLe32(file + EXFAT_ACCESS_TIME), 0, file[EXFAT_ACCESS_UTC_OFFSET]);
}

void ReadStream(const uint8_t* stream, ExfatEntrySet& set) {
    std::memcpy(set.streamEntry, stream, EXFAT_ENTRY_SIZE);
    set.streamFlags = stream[EXFAT_STREAM_FLAGS];
    set.nameLength = stream[EXFAT_NAME_LENGTH];
    set.nameHash = ReadLe16(stream + EXFAT_NAME_HASH);
    set.validDataLength = ReadLe64(stream + EXFAT_VALID_DATA_LENGTH);
    set.firstCluster = ReadLe32(stream + EXFAT_STREAM_FIRST_CLUSTER);
    set.dataLength = ReadLe64(stream + EXFAT_STREAM_DATA_LENGTH);
    if (set.validDataLength > set.dataLength) set.problems |= EXFAT_SET_BAD_LENGTHS;
}

// The name entries follow the stream extension; secondaries after them (vendor extensions)
// only need to be secondaries in the set's state.
void ReadName(const uint8_t* entries, const uint8_t fileType, ExfatEntrySet& set) {
    // Rounds up: at 15 units an entry, a 20-unit name gives (20 + 14) / 15 = 2 entries.
    const size_t nameEntries =
        (size_t{set.nameLength} + EXFAT_UNITS_PER_NAME_ENTRY - 1) / EXFAT_UNITS_PER_NAME_ENTRY;
    // The stream extension is one of the secondaries, so a name of 3 entries needs a count of 4.
    // This also keeps the loop below inside the set.
    if (set.nameLength == 0 || nameEntries + 1 > set.secondaryCount) {
        set.problems |= EXFAT_SET_BAD_NAME;
        return;
    }
    const uint8_t stateBit = fileType & EXFAT_IN_USE;
    for (size_t k = 0; k < nameEntries; ++k) {
        const uint8_t* entry = EntryAt(entries, 2 + k);
        if (TypeInUse(entry[EXFAT_ENTRY_TYPE]) != EXFAT_TYPE_NAME) {
            set.problems |= EXFAT_SET_BAD_NAME;
            return;
        }
        if ((entry[EXFAT_ENTRY_TYPE] & EXFAT_IN_USE) != stateBit)
            set.problems |= EXFAT_SET_MIXED_STATE;
        // `name` starts empty and grows by each entry, so 20 units are taken as 15 and then 5;
        // padding in the last entry is left out.
        const size_t units =
            std::min<size_t>(EXFAT_UNITS_PER_NAME_ENTRY, set.nameLength - set.name.size());
        for (size_t u = 0; u < units; ++u) {
            const auto unit = static_cast<char16_t>(ReadLe16(entry + EXFAT_NAME_UNITS + 2 * u));
            // The unit is still appended, so a bad name stays readable, but the flag makes the
            // caller skip the hash.
            if (IsForbiddenNameUnit(unit)) set.problems |= EXFAT_SET_BAD_NAME;
            set.name += unit;
        }
    }
    // `k` counts secondaries from the stream extension as 0. With 2 name entries and a count of 4,
    // only k = 3 is left, which is entry 4 of the set.
    for (size_t k = 1 + nameEntries; k < set.secondaryCount; ++k) {
        const uint8_t type = EntryAt(entries, 1 + k)[EXFAT_ENTRY_TYPE];
        if ((type & EXFAT_TYPE_SECONDARY) == 0) set.problems |= EXFAT_SET_BAD_COUNT;
        if ((type & EXFAT_IN_USE) != stateBit) set.problems |= EXFAT_SET_MIXED_STATE;
    }
}

}  // namespace

bool ExfatEntrySet::IsDirectory() const {
    return (attributes & EXFAT_ATTR_DIRECTORY) != 0;
}

// When set, the clusters lie one after another from `firstCluster` and the FAT is not to be
// consulted for them.
bool ExfatEntrySet::NoFatChain() const {
    return (streamFlags & EXFAT_NO_FAT_CHAIN) != 0;
}

ExfatEntrySet ReadExfatEntrySet(const uint8_t* entries, size_t available,
                                const ExfatUpcaseTable& upcase) {
    ExfatEntrySet set;
    const uint8_t* file = entries;
    // At least one entry must be present, as the file entry is read before `available` is
    // compared.
    std::memcpy(set.fileEntry, file, EXFAT_ENTRY_SIZE);
    set.inUse = (file[EXFAT_ENTRY_TYPE] & EXFAT_IN_USE) != 0;
    set.secondaryCount = file[EXFAT_SECONDARY_COUNT];
    set.attributes = ReadLe16(file + EXFAT_FILE_ATTRIBUTES);
    ReadTimes(file, set);
    if (set.secondaryCount < EXFAT_MIN_SECONDARY_COUNT ||
        set.secondaryCount > EXFAT_MAX_SECONDARY_COUNT || set.EntryCount() > available) {
        set.problems |= EXFAT_SET_BAD_COUNT;
        return set;
    }
    const uint8_t* stream = EntryAt(entries, 1);
    if (TypeInUse(stream[EXFAT_ENTRY_TYPE]) != EXFAT_TYPE_STREAM) {
        set.problems |= EXFAT_SET_BAD_STREAM;
        return set;
    }
    if ((stream[EXFAT_ENTRY_TYPE] & EXFAT_IN_USE) != (file[EXFAT_ENTRY_TYPE] & EXFAT_IN_USE))
        set.problems |= EXFAT_SET_MIXED_STATE;
    ReadStream(stream, set);
    ReadName(entries, file[EXFAT_ENTRY_TYPE], set);
    // A partial or forbidden name is already flagged, and hashing it would only add a second,
    // meaningless problem.
    if ((set.problems & EXFAT_SET_BAD_NAME) == 0 && ExfatNameHash(set.name, upcase) != set.nameHash)
        set.problems |= EXFAT_SET_BAD_HASH;
    if (ExfatSetChecksum(entries, set.EntryCount()) != ReadLe16(file + EXFAT_SET_CHECKSUM))
        set.problems |= EXFAT_SET_BAD_CHECKSUM;
    return set;
}

uint16_t ExfatSetChecksum(const uint8_t* entries, size_t count) {
    uint16_t sum = 0;
    const size_t bytes = count * EXFAT_ENTRY_SIZE;
    for (size_t i = 0; i < bytes; ++i) {
        // `i` runs over the whole set, so only the field in the file entry is skipped, not the
        // same offsets in the secondaries.
        if (i == EXFAT_SET_CHECKSUM || i == EXFAT_SET_CHECKSUM + 1) continue;
        uint8_t byte = entries[i];
        if (i % EXFAT_ENTRY_SIZE == EXFAT_ENTRY_TYPE) byte = TypeInUse(byte);
        // Rotates right by one bit, then adds, dropping any carry beyond 16 bits: 0x0001 followed
        // by byte 0x05 gives 0x8000 + 0 + 5 = 0x8005.
        sum = static_cast<uint16_t>(((sum & 1) ? 0x8000 : 0) + (sum >> 1) + byte);
    }
    return sum;
}

std::string Utf16ToUtf8(const std::u16string& name) {
    std::string text;
    for (size_t i = 0; i < name.size(); ++i) {
        const uint32_t unit = name[i];
        // A high surrogate counts as a pair only with a low one right after it: D83D DE00 gives
        // 0x10000 + 0xF400 + 0x200 = 0x1F600, and both units are consumed.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
            name[i + 1] <= 0xDFFF) {
            text += OemCodePage::CodePointToUtf8(0x10000 + ((unit - 0xD800) << 10) +
                                                 (name[i + 1] - 0xDC00u));
            ++i;
        } else {
            text += OemCodePage::CodePointToUtf8(unit);
        }
    }
    return text;
}
