/*
 * Forwards a volume's requests to its raw device, adding the drive letter by which the device
 * tells its drives apart. Each method first handles a missing device with an answer its caller can
 * treat as an ordinary failure or an empty result. Sector numbers and counts pass through
 * unchanged, so they must already be in the device's units.
 */
#include "volume/VolumeDrive.h"

#include <cerrno>

#include "volume/RawDisk.h"

int VolumeDrive::Lock() const {
    return device != nullptr ? device->Lock(driveLetter) : EINVAL;
}

// Does nothing without a device, where Lock has already answered EINVAL and nothing is held.
void VolumeDrive::Unlock() const {
    if (device != nullptr) device->Unlock(driveLetter);
}

int VolumeDrive::Read(uint64_t firstSector, uint32_t count, void* buffer) const {
    if (device == nullptr) return -1;
    return device->Read(driveLetter, firstSector, count, static_cast<uint8_t*>(buffer));
}

int VolumeDrive::ReadDirect(uint64_t firstSector, uint32_t count, void* buffer) const {
    if (device == nullptr) return -1;
    return device->ReadDirect(driveLetter, firstSector, count, static_cast<uint8_t*>(buffer));
}

int VolumeDrive::ReadScattered(uint64_t firstSector, uint32_t count, void* buffer,
                               std::span<const RequestPart> looked) const {
    if (device == nullptr) return -1;
    return device->ReadScattered(driveLetter, firstSector, count, static_cast<uint8_t*>(buffer),
                                 looked);
}

uint32_t VolumeDrive::ReadSalvaging(uint64_t firstSector, uint32_t count, void* buffer,
                                    SalvagedRead& salvaged, bool sectorBySector) const {
    // The result is an unsigned sector count, so a missing device reads as no sectors rather than
    // as -1.
    if (device == nullptr) return 0;
    return device->ReadSalvaging(driveLetter, firstSector, count, static_cast<uint8_t*>(buffer),
                                 salvaged, sectorBySector);
}

uint64_t VolumeDrive::BytesKnownUnreadable(uint64_t start, uint64_t size) const {
    return device != nullptr ? device->BytesKnownUnreadable(driveLetter, start, size) : 0;
}

bool VolumeDrive::StoppedAnswering() const {
    // The null test must stay on the left: it settles the answer before the pointer is used.
    return device == nullptr || device->StoppedAnswering(driveLetter);
}

uint64_t VolumeDrive::SourceOffset() const {
    // Looked up in the device's table on each call, not stored here. A letter the table does not
    // hold gives 0, just like a source that starts at its first byte.
    const DriveBinding* binding = device != nullptr ? device->table.Find(driveLetter) : nullptr;
    return binding != nullptr ? binding->offset : 0;
}

int VolumeDrive::QueryFat() const {
    return device != nullptr ? device->QueryFat(driveLetter) : FAT_QUERY_FAILED;
}
