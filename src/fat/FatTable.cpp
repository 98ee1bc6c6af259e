#include <algorithm>

#include "fat/FatEvidence.h"
#include "fat/FatVolume.h"
#include "volume/ClusterChain.h"
#include "volume/DiskLayout.h"
#include "volume/LittleEndian.h"
#include "volume/RawDisk.h"

namespace {

// A FAT12/FAT16 link is a 16-bit value: no entry beyond these can ever be reached, so a
// parameter block that claims a larger FAT does not make the decoded tables any larger.
constexpr size_t kMaxFatEntries = 0x10000;

void DecodeFat16(const std::vector<uint8_t>& copy, std::vector<uint16_t>& table) {
    const size_t count = std::min(copy.size() / 2, kMaxFatEntries);
    table.resize(count);
    for (size_t i = 0; i < count; ++i) table[i] = ReadLe16(copy.data() + 2 * i);
}

}  // namespace

int FatVolume::LoadFats() {
    fatTable.clear();
    secondFatTable.clear();
    fatTableEntries = 0;
    fatCopiesDiffer = 0;
    fatSectorsFromSecondCopy = 0;
    fatSectorsGarbled = 0;
    // A parameter block can claim a FAT of up to 256 MiB that the disk does not hold: its last
    // sector tells before two buffers of that size are filled for a read that must fail (in
    // either copy: on a failing card one of them may still read).
    std::vector<uint8_t> lastSector(BOOT_SECTOR_BUFFER_SIZE, 0);
    const auto lastReads = [&](uint32_t copyStart) {
        return Read(copyStart + sectorsPerFat - 1, 1, lastSector.data()) == 0;
    };
    if (sectorsPerFat != 0 && !lastReads(firstFatSector) &&
        !(fatCount == 2 && lastReads(secondFatSector))) {
        return 1;
    }
    firstFatCopy.resize(fatBytes);
    secondFatCopy.resize(fatBytes);
    // Nothing is decoded from a copy whose read failed: its buffer holds no FAT.
    if (!ReadFirstCopy()) return 1;
    // A second copy that cannot be read does not keep the first one from being used.
    int result = 0;
    bool secondCopyRead = false;
    if (fatCount == 2) {
        secondCopyRead = Read(secondFatSector, sectorsPerFat, secondFatCopy.data()) == 0;
        if (!secondCopyRead) result = 2;
    }
    auto decode = [this](const std::vector<uint8_t>& copy, std::vector<uint16_t>& table) {
        if (isFat12) {
            UnpackFat12(copy.data(), table);
        } else {
            DecodeFat16(copy, table);
        }
    };
    decode(firstFatCopy, fatTable);
    if (secondCopyRead) decode(secondFatCopy, secondFatTable);
    fatTableEntries = static_cast<uint32_t>(fatTable.size());
    CompareFatCopies();
    if (fatCopiesDiffer) TakeSoundSectorsOfSecondCopy();
    return result;
}

namespace {

// Per cluster, how many links of `table` point at it (up to 2: more than one is a cross-link).
std::vector<uint8_t> LinkCounts(const std::vector<uint16_t>& table, size_t entries) {
    std::vector<uint8_t> counts(kMaxFatEntries, 0);
    for (size_t c = 2; c < entries; ++c)
        if (counts[table[c]] < 2) ++counts[table[c]];
    return counts;
}

}  // namespace

// Where the copies differ, the first is trusted as drivers write it first, unless the evidence
// says it is plainly wrong: a sector of it is garbage (IsGarbage), while the second copy's entries
// there hold none and link no cluster twice. Those entries are taken from the second copy, and the
// user is told (fatSectorsGarbled).
void FatVolume::TakeSoundSectorsOfSecondCopy() {
    const size_t entries = std::min({size_t{clusterLimit}, fatTable.size(), secondFatTable.size()});
    const uint32_t badMark = isFat12 ? 0x0FF7 : 0xFFF7;
    const std::vector<uint8_t> secondLinks = LinkCounts(secondFatTable, entries);
    const auto link = [this](uint16_t value) { return value >= 2 && value < clusterLimit; };
    // Bytes per entry, times 2: FAT12 entries take a byte and a half.
    const uint64_t halfBytes = isFat12 ? 3 : 4;
    for (uint32_t k = 0; k < sectorsPerFat; ++k) {
        // The entries whose first byte lies in sector k.
        const uint64_t from = (uint64_t{k} * bytesPerSector * 2 + halfBytes - 1) / halfBytes;
        const uint64_t to = (uint64_t{k + 1} * bytesPerSector * 2 + halfBytes - 1) / halfBytes;
        const size_t first = static_cast<size_t>(std::max<uint64_t>(from, 2));
        const size_t end = static_cast<size_t>(std::min<uint64_t>(to, entries));
        if (first >= end) continue;
        if (std::equal(fatTable.begin() + static_cast<std::ptrdiff_t>(first),
                       fatTable.begin() + static_cast<std::ptrdiff_t>(end),
                       secondFatTable.begin() + static_cast<std::ptrdiff_t>(first)))
            continue;
        uint32_t impossible = 0;
        bool secondSound = true;
        for (size_t c = first; c < end; ++c) {
            if (IsImpossibleLink(static_cast<uint32_t>(c), fatTable[c], clusterLimit, badMark))
                ++impossible;
            const uint16_t value = secondFatTable[c];
            if (IsImpossibleLink(static_cast<uint32_t>(c), value, clusterLimit, badMark) ||
                (link(value) && secondLinks[value] > 1))
                secondSound = false;
        }
        if (!IsGarbage(impossible, static_cast<uint32_t>(end - first)) || !secondSound) continue;
        std::copy(secondFatTable.begin() + static_cast<std::ptrdiff_t>(first),
                  secondFatTable.begin() + static_cast<std::ptrdiff_t>(end),
                  fatTable.begin() + static_cast<std::ptrdiff_t>(first));
        ++fatSectorsGarbled;
    }
}

bool FatVolume::ReadFirstCopy() {
    if (Read(firstFatSector, sectorsPerFat, firstFatCopy.data()) == 0) return true;
    if (fatCount != 2) return false;
    // One bad sector of the first copy would refuse the whole volume: each sector that does
    // not read is taken from the second copy, which drivers keep the same.
    for (uint32_t k = 0; k < sectorsPerFat; ++k) {
        uint8_t* at = firstFatCopy.data() + size_t{k} * bytesPerSector;
        if (Read(firstFatSector + k, 1, at) == 0) continue;
        if (Read(secondFatSector + k, 1, at) != 0) return false;
        ++fatSectorsFromSecondCopy;
    }
    return true;
}

void FatVolume::UnpackFat12(const uint8_t* packed, std::vector<uint16_t>& unpacked) const {
    unpacked.clear();
    // Two 12-bit entries in every three bytes; a trailing one or two bytes hold no whole pair.
    const size_t wholeTriples = fatBytes / 3;
    const size_t count = std::min(2 * wholeTriples, kMaxFatEntries);
    unpacked.resize(count);
    for (size_t k = 0, i = 0; k < count; k += 2, i += 3) {
        unpacked[k] = static_cast<uint16_t>(packed[i] | (packed[i + 1] & 0x0F) << 8);
        unpacked[k + 1] = static_cast<uint16_t>(packed[i + 1] >> 4 | packed[i + 2] << 4);
    }
}

void FatVolume::CompareFatCopies() {
    fatCopiesDiffer = 0;
    if (fatCount != 2 || fatTable.empty() || secondFatTable.empty()) return;
    // Entries 0 and 1 hold the media byte and the dirty flags, which drivers set per copy.
    const size_t end = std::min({size_t{clusterLimit}, fatTable.size(), secondFatTable.size()});
    if (end <= 2) return;
    fatCopiesDiffer =
        std::equal(fatTable.begin() + 2, fatTable.begin() + end, secondFatTable.begin() + 2) ? 0
                                                                                             : 1;
}

uint16_t FatVolume::FatEntry(uint32_t cluster) const {
    if (cluster >= clusterLimit) return 0;
    // The parameter block may promise more clusters than the FAT holds: those read as bad, so
    // they are neither followed nor taken for free.
    if (cluster >= fatTableEntries) return isFat12 ? 0x0FF7 : 0xFFF7;
    return fatTable[cluster];
}

uint32_t FatVolume::FatEntryLimit() const {
    return std::min(clusterLimit, fatTableEntries);
}

uint16_t FatVolume::ChainLength(uint32_t cluster) const {
    return static_cast<uint16_t>(
        CountChainClusters(cluster, FatEntryLimit(), endOfChain,
                           [this](uint32_t c) -> uint32_t { return fatTable[c]; }));
}

int FatVolume::IsFreeStart(uint32_t cluster, uint32_t size) const {
    if (cluster >= clusterLimit) return 0;
    if (cluster == 0) return size == 0 ? 1 : 0;
    if (cluster == 1) return 0;
    if (size == 0) return 0;
    return FatEntry(cluster) == 0 ? 1 : 0;
}
