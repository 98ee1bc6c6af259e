/*
 * Decides which kind of volume a drive holds and what its file system is called. For exFAT and
 * FAT32 the name follows from the kind; otherwise the boot sector is read and parsed through the
 * same device.
 */
#include "app/VolumeDetection.h"

#include <vector>

#include "exfat/ExfatVolume.h"
#include "fat/FatVolume.h"
#include "volume/DiskLayout.h"
#include "volume/RawDisk.h"

VolumeKind DetectVolumeKind(RawDiskDevice& device, char letter) {
    if (ExfatVolume::IsOnDrive(letter, &device)) return VolumeKind::Exfat;
    return device.QueryFat(letter) == FAT_QUERY_FAT32 ? VolumeKind::Fat32 : VolumeKind::Fat;
}

std::string DetectFileSystemName(const DriveTable& table, char letter) {
    RawDiskDevice device(table);
    switch (DetectVolumeKind(device, letter)) {
        case VolumeKind::Exfat:
            return "exFAT";
        case VolumeKind::Fat32:
            return "FAT32";
        // Also where an unreadable drive lands, so the boot sector still has to prove itself
        // below.
        case VolumeKind::Fat:
            break;
    }
    // The FAT query read this sector too: a failure here is the one it met.
    std::vector<uint8_t> sector(BOOT_SECTOR_BUFFER_SIZE, 0);
    if (device.Read(letter, 0, 1, sector.data()) != 0) return "unreadable";
    FatVolume volume(FatVolume::Unopened{}, letter, &device);
    if (volume.ParseBootSector(sector.data()) != 0) return "invalid";
    return volume.FileSystemName();
}
