#pragma once

#include <cstdint>

#include "volume/VolumeDrive.h"

// The reads the shared walk, checks and recovery ask of a FAT volume: on FAT a volume's
// sectors are the device's, so each is the drive's own read (exFAT converts between the two).
struct FatDrive : VolumeDrive {
    using VolumeDrive::VolumeDrive;

    int ReadVolumeSectors(uint32_t firstSector, uint16_t count, uint8_t* buffer) {
        return Read(firstSector, count, buffer);
    }
    // File data: any count, read around the sector cache straight into `buffer`.
    int ReadContentSectors(uint32_t firstSector, uint32_t count, uint8_t* buffer) {
        return ReadDirect(firstSector, count, buffer);
    }
    // A few KiB of file data at places far apart (the content checks), without read-ahead;
    // `looked`: the parts of the request the caller reads (VolumeDrive::ReadScattered).
    int ReadScatteredSectors(uint64_t firstSector, uint32_t count, uint8_t* buffer,
                             std::span<const RequestPart> looked = {}) {
        return ReadScattered(firstSector, count, buffer, looked);
    }
    // File data past read errors (VolumeDrive::ReadSalvaging).
    uint32_t ReadContentSalvaging(uint64_t firstSector, uint32_t count, uint8_t* buffer,
                                  SalvagedRead& salvaged, bool sectorBySector) {
        return ReadSalvaging(firstSector, count, buffer, salvaged, sectorBySector);
    }
};
