#include "app/VolumeDetection.h"

#include <vector>

#include "exfat/ExfatVolume.h"
#include "fat/FatVolume.h"
#include "volume/DiskLayout.h"
#include "volume/RawDisk.h"

namespace {

struct Detection {
    VolumeKind kind = VolumeKind::Fat;
    int query = FAT_QUERY_FAILED;  // the FAT query's result; unasked for exFAT
};

Detection Detect(RawDiskDevice& device, char letter) {
    if (ExfatVolume::IsOnDrive(letter, &device)) return {VolumeKind::Exfat, FAT_QUERY_FAT32};
    const int query = device.QueryFat(letter);
    return {query == FAT_QUERY_FAT32 ? VolumeKind::Fat32 : VolumeKind::Fat, query};
}

}  // namespace

VolumeKind DetectVolumeKind(const DriveTable& table, char letter) {
    RawDiskDevice probe(table);
    return Detect(probe, letter).kind;
}

std::string DetectFileSystemName(const DriveTable& table, char letter) {
    RawDiskDevice device(table);
    const Detection found = Detect(device, letter);
    if (found.kind == VolumeKind::Exfat) return "exFAT";
    if (found.query == FAT_QUERY_FAILED) return "unreadable";
    if (found.kind == VolumeKind::Fat32) return "FAT32";
    std::vector<uint8_t> sector(BOOT_SECTOR_BUFFER_SIZE, 0);
    if (device.Read(letter, 0, 1, sector.data()) != 0) return "unreadable";
    FatVolume volume(FatVolume::Unopened{}, letter, &device);
    if (volume.ParseBootSector(sector.data()) != 0) return "invalid";
    return volume.FileSystemName();
}
