#include "volume/BootSectorCheck.h"

namespace {

constexpr uint64_t kMaxUint32 = 0xFFFFFFFF;

bool IsSupportedSectorSize(uint32_t bytesPerSector) {
    return bytesPerSector == 512 || bytesPerSector == 1024 || bytesPerSector == 2048 ||
           bytesPerSector == 4096;
}

// Every value the volume classes derive and keep in 32 bits, computed here in 64 bits.
bool DerivedValuesFit(const ParameterBlock& block) {
    const uint64_t fatSectors = uint64_t{block.fatCount} * block.sectorsPerFat;
    const uint64_t fatBytes = uint64_t{block.bytesPerSector} * block.sectorsPerFat;
    const uint64_t activeFatStart =
        uint64_t{block.activeFat} * block.sectorsPerFat + block.reservedSectors;
    const uint64_t rootDirBytes = uint64_t{block.rootEntryCount} * 32;
    const uint64_t rootDirSectorsCeil =
        (rootDirBytes + block.bytesPerSector - 1) / block.bytesPerSector;
    // The root region must be addressable whole: the walk reads it from rootDirStart.
    const uint64_t rootRegionEnd = block.reservedSectors + fatSectors + rootDirSectorsCeil;
    return fatSectors <= kMaxUint32 && fatBytes <= kMaxUint32 && activeFatStart <= kMaxUint32 &&
           rootRegionEnd <= kMaxUint32;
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
    if (!DerivedValuesFit(block)) return ParameterBlockFault::TooLarge;
    const uint64_t firstDataSector = FirstDataSector(block);
    if (block.totalSectors < firstDataSector) return ParameterBlockFault::TooFewSectors;
    // The cluster count plus the two reserved entries must still fit: one past the last cluster.
    const uint64_t clusterLimit =
        (block.totalSectors - firstDataSector) / block.sectorsPerCluster + 2;
    if (clusterLimit > kMaxUint32) return ParameterBlockFault::TooLarge;
    return ParameterBlockFault::None;
}
