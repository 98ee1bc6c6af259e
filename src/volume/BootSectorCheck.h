#pragma once

#include <cstdint>

// The parameter-block values that the geometry of either volume class is derived from, widened
// to 32 bits.
struct ParameterBlock {
    uint32_t bytesPerSector = 0;
    uint32_t sectorsPerCluster = 0;
    uint32_t reservedSectors = 0;
    uint32_t fatCount = 0;
    uint32_t sectorsPerFat = 0;
    uint32_t rootEntryCount = 0;  // FAT12/FAT16; 0 on FAT32, whose root is a cluster chain
    uint32_t totalSectors = 0;
    uint32_t activeFat = 0;      // FAT32: bits 0-3 of the extended flags
    bool activeFatOnly = false;  // FAT32: bit 7 of the extended flags (copies not mirrored)
};

// Why a parameter block cannot be used, first reason found in this order.
enum class ParameterBlockFault {
    None,
    BadSectorSize,  // bytes per sector not 512, 1024, 2048 or 4096
    NoSectorsPerCluster,
    NoFatCopies,
    NoFatSectors,
    NoActiveFat,    // copies not mirrored, and the active copy is beyond the last one
    TooLarge,       // a derived sector number or byte count would not fit in 32 bits
    TooFewSectors,  // the volume ends before its data area begins
};

// Whether the geometry can be derived from `block` without dividing by zero, wrapping around
// 32 bits or pointing the FAT lookups at sectors that are not a FAT. Odd but harmless values
// (a cluster size that is not a power of two, three FAT copies) pass: real disks carry them.
ParameterBlockFault CheckParameterBlock(const ParameterBlock& block);

// The sector number left where a cluster number names no cluster of the volume.
inline constexpr uint32_t NO_SECTOR = 0xFFFFFFFF;
