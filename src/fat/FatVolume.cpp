#include "fat/FatVolume.h"

#include "scan/BlankEntry.h"
#include "scan/CompleteScanState.h"
#include "scan/DirectoryWalk.h"
#include "scan/VolumeScan.h"
#include "volume/DiskLayout.h"
#include "volume/DriveLetters.h"
#include "volume/LittleEndian.h"
#include "volume/RawDisk.h"

// Opening: query and lock the drive, boot sector, FAT; Scan unlocks it. Whatever cannot be done
// is left in the status flags for the drive command, and the drive is not left locked.
FatVolume::FatVolume(char letter, RawDiskDevice* dev) : FatDrive(letter, dev) {
    lockResult = QueryFat();
    if (lockResult == FAT_QUERY_FAT32) isFat32 = 1;
    if (!isFat32) lockResult = Lock();
    // A FAT32 drive is never locked here: the drive command builds a Fat32Volume instead.
    if (lockResult != 0 || isFat32) return;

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
    int loaded = LoadFats();
    if (loaded != 0 && loaded != 2) {  // an unreadable second copy is no reason to stop
        fatFailed = 1;
        Unlock();
        return;
    }

    opened = true;
}

FatVolume::FatVolume(Unopened, char letter, RawDiskDevice* rawDevice)
    : FatDrive(letter, rawDevice) {}

FatVolume::~FatVolume() = default;

int FatVolume::IsSameDisk() {
    std::vector<uint8_t> boot(BOOT_SECTOR_BUFFER_SIZE, 0);
    if (Read(0, 1, boot.data()) != 0) return SameDiskAfterFailedRead(errno);
    uint32_t total = ReadLe16(boot.data() + BPB_TOTAL_SECTORS_16);
    if (total == 0) total = ReadLe32(boot.data() + BPB_TOTAL_SECTORS_32);
    return total == totalSectors ? 1 : 0;
}

std::unique_ptr<ScanState> Scan(FatVolume& volume, const ScanRequest& request, const Seams& seams) {
    return RunScan(volume, request, seams);
}
