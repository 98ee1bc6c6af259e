#include <cstring>

#include "fat/Fat32Volume.h"
#include "fat/FatVolume.h"
#include "volume/BootSectorCheck.h"
#include "volume/DiskLayout.h"
#include "volume/DriveTable.h"
#include "volume/LittleEndian.h"
#include "volume/RawDisk.h"

namespace {

// Up to this cluster limit a FAT holds 12-bit entries: fewer than 4086 clusters.
constexpr uint32_t kFat12ClusterLimit = 4088;

bool TypeStringIs(const uint8_t* sector, const char* name) {
    // Five characters only, so that the blank-padded "FAT12   " of a formatted volume matches.
    return std::memcmp(sector + BPB_FILE_SYSTEM_TYPE, name, 5) == 0;
}

bool OnFloppyDrive(const FatVolume& volume) {
    if (volume.device == nullptr) return false;
    if (volume.driveLetter != 'A' && volume.driveLetter != 'B') return false;
    const DriveTable& drives = volume.device->table;
    return drives.GetDriveType(volume.driveLetter) == DRIVE_REMOVABLE &&
           volume.clusterLimit < kFat12ClusterLimit &&
           drives.GetFileSystemName(volume.driveLetter).starts_with("FAT");
}

// A floppy's FAT starts with the media byte (0xF0 or above) and two bytes 0xFF; a FAT12
// volume read as such shows entry 0 as 0x0FF0..0x0FFF and entry 1 as 0x0FFF.
bool FatStartsLikeFat12(const FatVolume& volume) {
    return volume.fatTableEntries >= 2 && (volume.fatTable[0] & 0xFFF0) == 0x0FF0 &&
           volume.fatTable[1] == 0x0FFF;
}

// A boot sector that names no FAT variant: a floppy passes as FAT12 when its FAT looks like
// one; everything else is FAT16.
void DecideUnnamedFatVariant(FatVolume& volume) {
    if (!OnFloppyDrive(volume)) return;
    volume.isFat12 = 1;
    volume.LoadFats();
    if (FatStartsLikeFat12(volume)) return;
    volume.isFat12 = 0;
    volume.fatTable.clear();
    volume.secondFatTable.clear();
    volume.fatTableEntries = 0;
    volume.fatCopiesDiffer = 0;
}

// The fields both twins' boot sectors hold.
template <class Volume>
ParameterBlock SharedParameterBlock(const Volume& volume) {
    ParameterBlock block;
    block.bytesPerSector = volume.bytesPerSector;
    block.sectorsPerCluster = volume.sectorsPerCluster;
    block.reservedSectors = volume.reservedSectors;
    block.fatCount = volume.fatCount;
    block.sectorsPerFat = volume.sectorsPerFat;
    block.totalSectors = volume.totalSectors;
    return block;
}

ParameterBlock Fat16ParameterBlock(const FatVolume& volume) {
    ParameterBlock block = SharedParameterBlock(volume);
    block.rootEntryCount = volume.rootEntryCount;
    return block;
}

ParameterBlock Fat32ParameterBlock(const Fat32Volume& volume) {
    ParameterBlock block = SharedParameterBlock(volume);
    block.activeFat = volume.activeFat;
    block.activeFatOnly = volume.fatMirroring == 0;
    return block;
}

}  // namespace

uint32_t FatVolume::SectorToCluster(uint32_t sector) const {
    if (sectorsPerCluster == 0) return 0;
    return (sector - firstDataSector) / sectorsPerCluster + 2;
}

uint32_t Fat32Volume::SectorToCluster(uint32_t sector) const {
    if (sectorsPerCluster == 0) return 0;
    return (sector - firstDataSector) / sectorsPerCluster + 2;
}

int FatVolume::ParseBootSector(const uint8_t* sector) {
    bytesPerSector = ReadLe16(sector + BPB_BYTES_PER_SECTOR);
    sectorsPerCluster = sector[BPB_SECTORS_PER_CLUSTER];
    reservedSectors = ReadLe16(sector + BPB_RESERVED_SECTORS);
    fatCount = sector[BPB_FAT_COUNT];
    rootEntryCount = ReadLe16(sector + BPB_ROOT_ENTRY_COUNT);
    totalSectors = ReadLe16(sector + BPB_TOTAL_SECTORS_16);
    if (totalSectors == 0) totalSectors = ReadLe32(sector + BPB_TOTAL_SECTORS_32);
    sectorsPerFat = ReadLe16(sector + BPB_SECTORS_PER_FAT_16);
    isFat12 = TypeStringIs(sector, "FAT12") ? 1 : 0;
    isFat16 = !isFat12 && TypeStringIs(sector, "FAT16") ? 1 : 0;

    bootSectorInvalid =
        CheckParameterBlock(Fat16ParameterBlock(*this)) != ParameterBlockFault::None;
    if (bootSectorInvalid) return 1;

    firstFatSector = reservedSectors;
    secondFatSector = reservedSectors + sectorsPerFat;
    fatBytes = uint32_t{bytesPerSector} * sectorsPerFat;
    bytesPerCluster = uint32_t{bytesPerSector} * sectorsPerCluster;
    rootDirSectors =
        static_cast<uint16_t>((rootEntryCount * 32 + bytesPerSector - 1) / bytesPerSector);
    fatSectors = uint32_t{fatCount} * sectorsPerFat;
    rootDirStart = reservedSectors + fatSectors;
    rootDirSectorsFloor = rootEntryCount * 32 / bytesPerSector;
    // The data area starts after the whole sectors of the root directory; a partial last
    // sector is shared with cluster 2.
    firstDataSector = reservedSectors + fatSectors + rootDirSectorsFloor;
    clusterLimit = SectorToCluster(totalSectors);

    if (!isFat12 && !isFat16) DecideUnnamedFatVariant(*this);
    endOfChain = isFat12 ? 0x0FF8 : 0xFFF8;
    if (!isFat12) isFat16 = 1;
    return 0;
}

int Fat32Volume::ParseBootSector(const uint8_t* sector) {
    bytesPerSector = ReadLe16(sector + BPB_BYTES_PER_SECTOR);
    sectorsPerCluster = sector[BPB_SECTORS_PER_CLUSTER];
    reservedSectors = ReadLe16(sector + BPB_RESERVED_SECTORS);
    fatCount = sector[BPB_FAT_COUNT];
    totalSectors = ReadLe32(sector + BPB_TOTAL_SECTORS_32);
    sectorsPerFat = ReadLe32(sector + BPB_SECTORS_PER_FAT_32);
    const uint16_t extendedFlags = ReadLe16(sector + BPB_EXTENDED_FLAGS);
    fatMirroring = (extendedFlags & 0x80) == 0 ? 1 : 0;
    activeFat = extendedFlags & 0x0F;
    rootCluster = ReadLe32(sector + BPB_ROOT_CLUSTER);

    bootSectorInvalid =
        CheckParameterBlock(Fat32ParameterBlock(*this)) != ParameterBlockFault::None;
    if (bootSectorInvalid) return 1;

    firstFatSector = reservedSectors;
    activeFatStart = activeFat * sectorsPerFat + reservedSectors;
    fatBytes = bytesPerSector * sectorsPerFat;
    bytesPerCluster = bytesPerSector * sectorsPerCluster;
    fatSectors = fatCount * sectorsPerFat;
    firstDataSector = reservedSectors + fatSectors;
    clusterLimit = SectorToCluster(totalSectors);
    // A root cluster outside the volume has no first sector; the walk finds nothing there.
    rootDirSector = rootCluster >= 2 && rootCluster < clusterLimit
                        ? (rootCluster - 2) * sectorsPerCluster + firstDataSector
                        : NO_SECTOR;
    return 0;
}
