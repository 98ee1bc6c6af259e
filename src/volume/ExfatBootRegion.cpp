/*
 * Turns a raw exFAT boot sector into range-checked fields and verifies the checksum of its region.
 * Parsing first settles that the sector is exFAT, then copies the fields, then tests shifts,
 * volume length, heap, FATs and root cluster in that order, because later tests compute with
 * values the earlier ones bounded. The checksum is a separate step that parsing does not run.
 */
#include "volume/ExfatBootRegion.h"

#include <cstring>

#include "volume/ExfatLayout.h"
#include "volume/LittleEndian.h"

namespace {

constexpr uint8_t kMinSectorShift = 9;         // 512 bytes
constexpr uint8_t kMaxSectorShift = 12;        // 4096 bytes
constexpr uint8_t kMaxClusterShift = 25;       // clusters of at most 32 MiB
constexpr uint32_t kMinVolumeBytesShift = 20;  // 1 MiB
constexpr uint32_t kFirstFatSector = 24;       // after the main and backup boot regions

uint32_t RotateRight32(uint32_t v) {
    return (v >> 1) | ((v & 1) << 31);
}

bool FatsFit(const ExfatBootSector& b) {
    if (b.fatCount != 1 && b.fatCount != 2) return false;
    if (b.fatOffset < kFirstFatSector || b.fatLength == 0) return false;
    // Entries are 4 bytes, and numbers 0 and 1 have one too: 1000 clusters need 4008 bytes, so 8
    // sectors of 512.
    const uint64_t fatBytesNeeded = (uint64_t{b.clusterCount} + 2) * 4;
    const uint64_t fatBytes = uint64_t{b.fatLength} << b.bytesPerSectorShift;
    if (fatBytes < fatBytesNeeded) return false;
    return uint64_t{b.fatOffset} + uint64_t{b.fatLength} * b.fatCount <= b.clusterHeapOffset;
}

bool HeapFits(const ExfatBootSector& b) {
    if (b.clusterCount == 0 || b.clusterCount > EXFAT_MAX_CLUSTER_COUNT) return false;
    const uint64_t heapSectors = uint64_t{b.clusterCount} << b.sectorsPerClusterShift;
    // Comparing the offset first keeps the subtraction from wrapping.
    return b.clusterHeapOffset <= b.volumeLength &&
           heapSectors <= b.volumeLength - b.clusterHeapOffset;
}

}  // namespace

bool IsExfatBootSector(const uint8_t* sector) {
    return std::memcmp(sector + EXFAT_FILE_SYSTEM_NAME, "EXFAT   ", 8) == 0;
}

int ParseExfatBootSector(const uint8_t* s, ExfatBootSector& out) {
    out = {};
    if (!IsExfatBootSector(s)) return EXFAT_BOOT_NOT_EXFAT;
    if (s[EXFAT_BOOT_SIGNATURE] != 0x55 || s[EXFAT_BOOT_SIGNATURE + 1] != 0xAA)
        return EXFAT_BOOT_NOT_EXFAT;
    // Where FAT keeps its parameter block exFAT keeps zeros, so that no FAT driver mounts it.
    for (size_t i = 0; i < EXFAT_MUST_BE_ZERO_SIZE; ++i)
        if (s[EXFAT_MUST_BE_ZERO + i] != 0) return EXFAT_BOOT_NOT_EXFAT;

    // A refusal from here on leaves the rejected values in out, so callers must go by the return
    // code.
    out.partitionOffset = ReadLe64(s + EXFAT_PARTITION_OFFSET);
    out.volumeLength = ReadLe64(s + EXFAT_VOLUME_LENGTH);
    out.fatOffset = ReadLe32(s + EXFAT_FAT_OFFSET);
    out.fatLength = ReadLe32(s + EXFAT_FAT_LENGTH);
    out.clusterHeapOffset = ReadLe32(s + EXFAT_CLUSTER_HEAP_OFFSET);
    out.clusterCount = ReadLe32(s + EXFAT_CLUSTER_COUNT);
    out.rootCluster = ReadLe32(s + EXFAT_ROOT_CLUSTER);
    out.serialNumber = ReadLe32(s + EXFAT_SERIAL_NUMBER);
    out.revision = ReadLe16(s + EXFAT_REVISION);
    out.volumeFlags = ReadLe16(s + EXFAT_VOLUME_FLAGS);
    out.bytesPerSectorShift = s[EXFAT_BYTES_PER_SECTOR_SHIFT];
    out.sectorsPerClusterShift = s[EXFAT_SECTORS_PER_CLUSTER_SHIFT];
    out.fatCount = s[EXFAT_FAT_COUNT];
    out.percentInUse = s[EXFAT_PERCENT_IN_USE];

    // The sector shift is bounded first, so the subtraction cannot go negative: shift 9 leaves up
    // to 16 for the cluster shift.
    if (out.bytesPerSectorShift < kMinSectorShift || out.bytesPerSectorShift > kMaxSectorShift ||
        out.sectorsPerClusterShift > kMaxClusterShift - out.bytesPerSectorShift)
        return EXFAT_BOOT_BAD_SHIFTS;
    // The minimum size in sectors: 2048 at shift 9, 256 at shift 12.
    if (out.volumeLength < (uint64_t{1} << (kMinVolumeBytesShift - out.bytesPerSectorShift)))
        return EXFAT_BOOT_BAD_HEAP;
    if (!HeapFits(out)) return EXFAT_BOOT_BAD_HEAP;
    if (!FatsFit(out)) return EXFAT_BOOT_BAD_FATS;
    // Clusters count from 2, so the last valid one is clusterCount + 1; testing the lower bound
    // first keeps the subtraction from wrapping.
    if (out.rootCluster < EXFAT_FIRST_CLUSTER || out.rootCluster - 2 >= out.clusterCount)
        return EXFAT_BOOT_BAD_ROOT;
    return EXFAT_BOOT_OK;
}

uint32_t ExfatBootChecksum(const uint8_t* region, uint32_t bytesPerSector) {
    const size_t bytes = size_t{bytesPerSector} * EXFAT_BOOT_CHECKSUM_SECTOR;
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes; ++i) {
        if (i == EXFAT_VOLUME_FLAGS || i == EXFAT_VOLUME_FLAGS + 1 || i == EXFAT_PERCENT_IN_USE)
            continue;
        // Rotating makes the sum depend on byte order, and the addition wraps at 32 bits: sum 1
        // and byte 2 give 0x80000002.
        sum = RotateRight32(sum) + region[i];
    }
    return sum;
}

bool ExfatBootChecksumMatches(const uint8_t* region, uint32_t bytesPerSector) {
    const uint32_t sum = ExfatBootChecksum(region, bytesPerSector);
    const uint8_t* sector = region + size_t{bytesPerSector} * EXFAT_BOOT_CHECKSUM_SECTOR;
    // The sector holds the sum over and over, 128 times in 512 bytes, and a single differing copy
    // fails the match.
    for (uint32_t i = 0; i + 4 <= bytesPerSector; i += 4)
        if (ReadLe32(sector + i) != sum) return false;
    return true;
}
