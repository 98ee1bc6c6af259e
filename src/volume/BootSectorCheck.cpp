#include "volume/BootSectorCheck.h"

namespace {

constexpr uint64_t kMaxUint32 = 0xFFFFFFFF;

bool IsSupportedSectorSize(uint32_t bytesPerSector) {
    return bytesPerSector == 512 || bytesPerSector == 1024 || bytesPerSector == 2048 ||
           bytesPerSector == 4096;
}

// With at least 512 bytes per sector, a FAT copy whose size in bytes fits in 32 bits has fewer
// than 2^23 sectors; then the sum of all copies (at most 255), the start of the active copy (at
// most 15) and the start of the data area fit as well.
bool FatBytesFit(const ParameterBlock& block) {
    return uint64_t{block.bytesPerSector} * block.sectorsPerFat <= kMaxUint32;
}

uint64_t FirstDataSector(const ParameterBlock& block) {
    return uint64_t{block.reservedSectors} + uint64_t{block.fatCount} * block.sectorsPerFat +
           uint64_t{block.rootEntryCount} * 32 / block.bytesPerSector;
}

}  // namespace

ParameterBlockFault CheckParameterBlock(const ParameterBlock& block) {
    if (!IsSupportedSectorSize(block.bytesPerSector)) return ParameterBlockFault::BadSectorSize;
    if (block.sectorsPerCluster == 0) return ParameterBlockFault::NoSectorsPerCluster;
    if (block.fatCount == 0) return ParameterBlockFault::NoFatCopies;
    if (block.sectorsPerFat == 0) return ParameterBlockFault::NoFatSectors;
    if (block.activeFatOnly && block.activeFat >= block.fatCount) {
        return ParameterBlockFault::NoActiveFat;
    }
    if (!FatBytesFit(block)) return ParameterBlockFault::TooLarge;
    const uint64_t firstDataSector = FirstDataSector(block);
    if (block.totalSectors < firstDataSector) return ParameterBlockFault::TooFewSectors;
    // The cluster count plus the two reserved entries must still fit: one past the last cluster.
    const uint64_t clusterLimit =
        (block.totalSectors - firstDataSector) / block.sectorsPerCluster + 2;
    if (clusterLimit > kMaxUint32) return ParameterBlockFault::TooLarge;
    return ParameterBlockFault::None;
}
