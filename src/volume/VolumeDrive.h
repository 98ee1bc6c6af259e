#pragma once

#include <cstdint>

#include <cerrno>
#include <span>

#include "volume/RequestPart.h"

class RawDiskDevice;

// What the disk-changed check answers when the boot sector did not read, by the read's errno:
// 0 (changed) where the medium is gone or ends before it, -1 where the read failed, which
// tells nothing of a change (the recovery's reads then meet the failing device).
inline int SameDiskAfterFailedRead(int error) {
    return error == ENODATA || error == ENOMEDIUM ? 0 : -1;
}
struct SalvagedRead;

// The drive a volume is read from, the same for every kind: its letter, the device, and what
// opening it left. Sector numbers here are the device's; a volume whose sectors are larger
// names them in its own.
struct VolumeDrive {
    VolumeDrive(char letter, RawDiskDevice* rawDevice) : driveLetter(letter), device(rawDevice) {}

    // The drive held while a scan reads it (RawDiskDevice::Lock): 0, or why it is refused.
    int Lock() const;
    void Unlock() const;
    // Reads answer 0 when every byte was read, -1 otherwise and without a device. Read keeps
    // what it read in the device's sector cache; ReadDirect, for file data and large runs,
    // reads around it straight into `buffer`.
    int Read(uint64_t firstSector, uint32_t count, void* buffer) const;
    int ReadDirect(uint64_t firstSector, uint32_t count, void* buffer) const;
    // ReadDirect for a few KiB at places far apart, without read-ahead; of a request in the
    // page cache only the parts `looked` at are copied (RawDiskDevice).
    int ReadScattered(uint64_t firstSector, uint32_t count, void* buffer,
                      std::span<const RequestPart> looked = {}) const;
    // RawDiskDevice::ReadSalvaging on this drive: the sectors in `buffer`, 0 without a device.
    uint32_t ReadSalvaging(uint64_t firstSector, uint32_t count, void* buffer,
                           SalvagedRead& salvaged, bool sectorBySector) const;
    // Whether the device stopped answering; true without a device.
    bool StoppedAnswering() const;
    // RawDiskDevice::BytesKnownUnreadable on this drive, `start` in bytes; 0 without a device.
    uint64_t BytesKnownUnreadable(uint64_t start, uint64_t size) const;
    int QueryFat() const;  // RawDiskDevice::QueryFat, FAT_QUERY_FAILED without a device
    // Where the volume starts on its source, in bytes (a partition's offset; 0 for a whole
    // image or device, and without a device).
    uint64_t SourceOffset() const;

    char driveLetter = 0;
    RawDiskDevice* device = nullptr;

    bool opened = false;  // locked and read: the volume can be scanned, and is unlocked after
    int32_t lockResult = 0;
    int32_t bootSectorFailed = 0;
    int32_t bootSectorInvalid = 0;
    int32_t fatCopiesDiffer = 0;  // only FAT12/FAT16 compare their copies
    // Sectors of the FAT in use that could not be read and were taken from the second copy.
    int32_t fatSectorsFromSecondCopy = 0;
    // Sectors of the first FAT that read but held links no driver writes, where the second
    // copy is sound: their entries were taken from the second copy.
    int32_t fatSectorsGarbled = 0;
};
