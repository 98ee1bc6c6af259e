#include "fat/Fat32Volume.h"

#include "scan/BlankEntry.h"
#include "scan/CompleteScanState.h"
#include "scan/DirectoryWalk.h"
#include "scan/VolumeScan.h"
#include "volume/DiskLayout.h"
#include "volume/DriveLetters.h"
#include "volume/LittleEndian.h"
#include "volume/RawDisk.h"

// Built by the drive command for a drive the FAT query calls FAT32. Opening: lock, boot sector;
// Scan unlocks it. Whatever cannot be done is left in the status flags, and the drive is not
// left locked.
Fat32Volume::Fat32Volume(char letter, RawDiskDevice* dev) : FatDrive(letter, dev) {
    lockResult = QueryFat();
    if (lockResult == FAT_QUERY_FAT32) isFat32 = 1;
    if (isFat32) lockResult = Lock();
    // A drive that no longer reports FAT32 keeps the query's nonzero result in lockResult.
    if (lockResult != 0 || !isFat32) return;

    std::vector<uint8_t> boot(BOOT_SECTOR_BUFFER_SIZE, 0);
    if (Read(0, 1, boot.data()) != 0) {
        bootSectorFailed = 1;
        Unlock();
        return;
    }
    if (ParseBootSector(boot.data()) != 0) {
        Unlock();
        return;
    }

    opened = true;
}

Fat32Volume::Fat32Volume(Unopened, char letter, RawDiskDevice* rawDevice)
    : FatDrive(letter, rawDevice) {}

Fat32Volume::~Fat32Volume() = default;

int Fat32Volume::IsSameDisk() {
    std::vector<uint8_t> boot(BOOT_SECTOR_BUFFER_SIZE, 0);
    if (Read(0, 1, boot.data()) != 0) return SameDiskAfterFailedRead(errno);
    return ReadLe32(boot.data() + BPB_TOTAL_SECTORS_32) == totalSectors ? 1 : 0;
}

std::unique_ptr<ScanState> Scan(Fat32Volume& volume, const ScanRequest& request,
                                const Seams& seams) {
    return RunScan(volume, request, seams);
}
