#pragma once

#include <cstdint>

// The exFAT boot region: the main boot sector's fields, the checks that make them safe to
// compute with, and the boot checksum that covers the first eleven sectors of the region.

struct ExfatBootSector {
    uint64_t partitionOffset = 0;  // sectors; informational
    uint64_t volumeLength = 0;     // sectors
    uint32_t fatOffset = 0;        // sectors
    uint32_t fatLength = 0;        // sectors, one FAT
    uint32_t clusterHeapOffset = 0;
    uint32_t clusterCount = 0;
    uint32_t rootCluster = 0;
    uint32_t serialNumber = 0;
    uint16_t revision = 0;
    uint16_t volumeFlags = 0;
    uint8_t bytesPerSectorShift = 0;
    uint8_t sectorsPerClusterShift = 0;
    uint8_t fatCount = 0;
    uint8_t percentInUse = 0;
};

// Why a boot sector was refused; 0 when it is sound.
inline constexpr int EXFAT_BOOT_OK = 0;
inline constexpr int EXFAT_BOOT_NOT_EXFAT = 1;   // no "EXFAT   ", no signature, or a BPB
inline constexpr int EXFAT_BOOT_BAD_SHIFTS = 2;  // sector or cluster size out of range
inline constexpr int EXFAT_BOOT_BAD_FATS = 3;    // FAT count, offset or length
inline constexpr int EXFAT_BOOT_BAD_HEAP = 4;    // cluster heap outside the volume
inline constexpr int EXFAT_BOOT_BAD_ROOT = 5;    // root cluster outside the heap

// Whether `sector` (at least 512 bytes) names exFAT: "EXFAT   " at offset 3. Nothing else is
// looked at, so a damaged exFAT boot sector is still told from FAT.
bool IsExfatBootSector(const uint8_t* sector);

// Reads the fields of a main or backup boot sector (512 bytes suffice) and checks them:
// every value later used to divide, shift, index or allocate is in range, the FATs lie
// between the boot region and the cluster heap, and the heap inside the volume.
int ParseExfatBootSector(const uint8_t* sector, ExfatBootSector& out);

// The boot checksum of a boot region of 12 sectors of `bytesPerSector` bytes: over the first
// eleven sectors, leaving out the volume flags and the percentage in use, which change while
// the volume is mounted.
uint32_t ExfatBootChecksum(const uint8_t* region, uint32_t bytesPerSector);

// Whether the twelfth sector of the region repeats the checksum of the first eleven.
bool ExfatBootChecksumMatches(const uint8_t* region, uint32_t bytesPerSector);
