#pragma once

#include <cstdint>

#include "volume/DriveLetters.h"

class RawDiskDevice;

// The drive a volume is read from, the same for every kind: its letter with the numbers the
// raw disk service names it by, the device, and what opening it left.
struct VolumeDrive {
    VolumeDrive(char letter, RawDiskDevice* rawDevice)
        : driveLetter(letter),
          driveNumber(DriveNumberOf(letter)),
          driveIndex(DriveIndexOf(letter)),
          device(rawDevice) {}

    char driveLetter = 0;
    int32_t driveNumber = 0;  // A: = 1
    int32_t driveIndex = 0;   // A: = 0
    RawDiskDevice* device = nullptr;

    bool opened = false;  // locked and read: the volume can be scanned, and is unlocked after
    int32_t lockResult = 0;
    int32_t bootSectorFailed = 0;
    int32_t bootSectorInvalid = 0;
    int32_t fatCopiesDiffer = 0;  // only FAT12/FAT16 compare their copies
};
