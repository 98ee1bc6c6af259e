#include <algorithm>
#include <cstdint>
#include <vector>

#include "fat/Fat32Volume.h"
#include "fat/FatEvidence.h"
#include "volume/ClusterChain.h"
#include "volume/LittleEndian.h"
#include "volume/RawDisk.h"

namespace {

constexpr uint32_t kEntryMask = 0x0FFFFFFF;
constexpr uint32_t kEndOfChain = 0x0FFFFFF8;
constexpr uint32_t kBadCluster = 0x0FFFFFF7;

}  // namespace

uint32_t Fat32Volume::ReadFat32Entry(uint32_t cluster) {
    if (fatReadErrors >= FAT_READ_ERRORS_TO_GIVE_UP) return 0;
    const uint32_t offset = (cluster & kEntryMask) * 4;
    // The parameter block may promise more clusters than the FAT holds: reading on past its
    // end would take data sectors for FAT sectors, so those clusters read as bad instead.
    if (bytesPerSector == 0 || offset / bytesPerSector >= sectorsPerFat) return kBadCluster;
    const uint32_t copyStart = fatMirroring == 1 ? firstFatSector : activeFatStart;
    if (mediumGeneration == nullptr && device != nullptr)
        mediumGeneration = device->MediumGeneration(driveLetter);
    const uint64_t generation = mediumGeneration != nullptr ? *mediumGeneration : 0;
    if (!fatPiecesReady || generation != fatPiecesGeneration) {
        fatPieces.Reset(copyStart, sectorsPerFat, bytesPerSector,
                        [this](uint32_t first, uint32_t count, uint8_t* bytes) {
                            for (uint32_t k = 0; k < count; ++k)
                                MendGarbledSector(first + k, bytes + size_t{k} * bytesPerSector);
                        });
        fatPiecesReady = true;
        fatPiecesGeneration = generation;
    }
    if (const uint8_t* sector = fatPieces.Sector(*this, offset / bytesPerSector))
        return ReadLe32(sector + offset % bytesPerSector) & kEntryMask;
    // A piece that cannot be read whole may still hold sectors that can: its lookups read
    // sector by sector, and count their failures.
    const uint32_t sector = copyStart + offset / bytesPerSector;
    if (sector != lastFatSector || generation != lastFatSectorGeneration ||
        lastFatSectorBytes.size() != bytesPerSector) {
        lastFatSectorBytes.resize(bytesPerSector);
        if (!ReadFatSector(sector, copyStart, lastFatSectorBytes.data())) {
            lastFatSector = UINT32_MAX;
            ++fatReadErrors;
            return 0;
        }
        lastFatSector = sector;
        lastFatSectorGeneration = generation;
    }
    return ReadLe32(lastFatSectorBytes.data() + offset % bytesPerSector) & kEntryMask;
}

bool Fat32Volume::ReadFatSector(uint32_t sector, uint32_t copyStart, uint8_t* out) {
    if (Read(sector, 1, out) == 0) {
        MendGarbledSector(sector, out);
        return true;
    }
    // Mirrored copies hold the same entries: a sector the first cannot give, the second may.
    // A volume that keeps only its active copy up to date has no other to trust.
    if (fatMirroring != 1 || fatCount < 2 || copyStart != firstFatSector) return false;
    if (Read(sector + sectorsPerFat, 1, out) != 0) return false;
    fatSectorsMended.insert(sector);
    fatSectorsFromSecondCopy = static_cast<int32_t>(fatSectorsMended.size());
    return true;
}

// Whether a sector of the FAT at `sector` (on the volume) is garbage (IsGarbage).
bool Fat32Volume::IsGarbageSector(uint32_t sector, const uint8_t* bytes) const {
    const uint32_t copyStart =
        sector >= firstFatSector + sectorsPerFat ? firstFatSector + sectorsPerFat : firstFatSector;
    const uint64_t firstCluster = uint64_t{sector - copyStart} * bytesPerSector / 4;
    uint32_t impossible = 0;
    uint32_t entries = 0;
    for (uint32_t i = 0; i < bytesPerSector / 4; ++i) {
        const uint64_t cluster = firstCluster + i;
        if (cluster < 2 || cluster >= clusterLimit) continue;
        ++entries;
        if (IsImpossibleLink(static_cast<uint32_t>(cluster), ReadLe32(bytes + 4 * i) & kEntryMask,
                             clusterLimit, kBadCluster))
            ++impossible;
    }
    return IsGarbage(impossible, entries);
}

// A sector of the first of mirrored copies that reads but is garbage, where the second copy's
// sector is not: the second copy's is used.
void Fat32Volume::MendGarbledSector(uint32_t sector, uint8_t* bytes) {
    if (fatMirroring != 1 || fatCount < 2 || sector < firstFatSector ||
        sector >= firstFatSector + sectorsPerFat || !IsGarbageSector(sector, bytes))
        return;
    std::vector<uint8_t> second(bytesPerSector);
    if (Read(sector + sectorsPerFat, 1, second.data()) != 0 ||
        IsGarbageSector(sector + sectorsPerFat, second.data()))
        return;
    std::copy(second.begin(), second.end(), bytes);
    fatSectorsGarbledSet.insert(sector);
    fatSectorsGarbled = static_cast<int32_t>(fatSectorsGarbledSet.size());
}

uint32_t Fat32Volume::FatEntry(uint32_t cluster) {
    if ((cluster & kEntryMask) >= clusterLimit) return 0;
    return ReadFat32Entry(cluster);
}

uint32_t Fat32Volume::FatEntryLimit() const {
    return std::min(clusterLimit, fatBytes / 4);
}

uint16_t Fat32Volume::ChainLength(uint32_t cluster) {
    // A link beyond the last entry the FAT holds leaves the table.
    const uint32_t count = CountChainClusters(cluster & kEntryMask, FatEntryLimit(), kEndOfChain,
                                              [this](uint32_t c) { return ReadFat32Entry(c); });
    // The count is kept in 16 bits; longer chains wrap.
    return static_cast<uint16_t>(count);
}

int Fat32Volume::IsFreeStart(uint32_t cluster, uint32_t size) {
    if ((cluster & kEntryMask) >= clusterLimit) return 0;
    if (cluster == 0) return size == 0 ? 1 : 0;
    if (cluster == 1) return 0;
    if (size == 0) return 0;
    return IsFreeCluster(cluster) ? 1 : 0;
}

bool Fat32Volume::IsFreeCluster(uint32_t cluster) {
    const uint32_t c = cluster & kEntryMask;
    if (c >= clusterLimit) return true;  // FatEntry answers 0 there
    // A bitmap another question built is used while the medium stays the same; a listing
    // builds none and reads the FAT's pieces its questions fall in.
    const bool bitmapCurrent = freeClustersTried && mediumGeneration != nullptr &&
                               *mediumGeneration == freeClustersGeneration;
    if (bitmapCurrent && c < freeClusters.Size()) return freeClusters.IsFree(c);
    return ReadFat32Entry(c) == 0;
}

const FreeClusterBitmap* Fat32Volume::FreeBitmap() {
    // After three failed FAT reads every lookup answers 0 without reading: nothing to build.
    if (fatReadErrors >= FAT_READ_ERRORS_TO_GIVE_UP || device == nullptr) return nullptr;
    // Asked for every cluster of large free areas: the counter is looked up once.
    if (mediumGeneration == nullptr) mediumGeneration = device->MediumGeneration(driveLetter);
    if (mediumGeneration == nullptr) return nullptr;
    if (!freeClustersTried || *mediumGeneration != freeClustersGeneration) {
        freeClustersTried = true;
        freeClustersGeneration = *mediumGeneration;
        // Entries past the FAT's last sector read as bad, not free: they stay outside.
        const uint32_t entryCount =
            bytesPerSector == 0 ? 0
                                : static_cast<uint32_t>(std::min<uint64_t>(
                                      clusterLimit, uint64_t{sectorsPerFat} * bytesPerSector / 4));
        const uint32_t copyStart = fatMirroring == 1 ? firstFatSector : activeFatStart;
        freeClusters.Build(*this, copyStart, bytesPerSector, entryCount);
    }
    return freeClusters.Size() > 0 ? &freeClusters : nullptr;
}
