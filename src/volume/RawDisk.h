#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "volume/BlockDevices.h"
#include "volume/DriveTable.h"

// The extended drive parameter block: 61 bytes; only the 16-bit sectors-per-FAT field at
// offset 15 is looked at (0 on FAT32).
struct ExtendedDpb {
    uint8_t bytes[61] = {};
};
inline constexpr size_t DPB_SECTORS_PER_FAT = 15;

// Results of QueryExtendedDpb.
inline constexpr int DPB_QUERY_FAILED = -1;
inline constexpr int DPB_FAT32 = 0;
inline constexpr int DPB_FAT16_SIZE_OK = 1;
inline constexpr int DPB_FAT16_SIZE_OTHER = 5;

class SectorCache;

// The raw disk device: the handle that the drive command opens before it builds a volume and
// closes when that volume is discarded. It holds the open file descriptors (always read-only)
// of the drive table's sources and a cache of what was read.
class RawDiskDevice {
  public:
    explicit RawDiskDevice(const DriveTable& table);
    ~RawDiskDevice();
    RawDiskDevice(const RawDiskDevice&) = delete;
    RawDiskDevice& operator=(const RawDiskDevice&) = delete;

    const DriveTable& table;

    struct OpenDrive;
    // The drive of `letter`, opened read-only on first use; nullptr when it cannot be opened.
    OpenDrive* Open(char letter, int& error);
    uint32_t SectorSize(char letter);  // 0 when the drive cannot be opened
    int Read(char letter, uint64_t firstSector, uint32_t count, uint8_t* buffer);
    // Like Read, but straight from the disk into `buffer`, whatever its size, keeping nothing
    // in the cache: for file data and free-space searches, read in requests of a MiB or more.
    int ReadDirect(char letter, uint64_t firstSector, uint32_t count, uint8_t* buffer);
    // A counter that moves on whenever the drive's medium was found changed (see
    // SectorCache); it lives as long as the device. nullptr for a drive that cannot be opened.
    const uint64_t* MediumGeneration(char letter);

  private:
    int ReadThrough(char letter, uint64_t firstSector, uint32_t count, uint8_t* buffer,
                    bool direct);

    std::map<char, std::unique_ptr<OpenDrive>> open_;
};

// The read-write mount that makes LockVolume refuse a block-device drive: of the device, or
// of one of its partitions that the drive covers. Nothing for an image.
std::optional<MountEntry> ReadWriteMountOf(const DriveBinding& drive);
// Another process that holds the drive's device (or a partition of it) open for writing.
std::optional<DeviceWriter> WriterOf(const DriveBinding& drive);

// The five operations of the raw disk service. drive1 is one-based (A: = 1), drive0 zero-based
// (A: = 0). Reads answer 0 when every byte was read and -1 otherwise (a short read too).
int LockVolume(int drive1, int level, int permissions, int fat32Form, RawDiskDevice* device);
int UnlockVolume(int drive1, int fat32Form, RawDiskDevice* device);
int ReadSectors(int drive0, uint32_t firstSector, uint16_t count, void* buffer,
                RawDiskDevice* device);
int ReadSectorsExt(int drive1, uint32_t firstSector, uint16_t count, void* buffer,
                   RawDiskDevice* device);
// ReadSectorsExt for large requests: the same contract, with a count of up to 2^32 - 1
// sectors, read around the cache (RawDiskDevice::ReadDirect).
int ReadSectorsDirect(int drive1, uint32_t firstSector, uint32_t count, void* buffer,
                      RawDiskDevice* device);
int QueryExtendedDpb(int drive1, RawDiskDevice* device, ExtendedDpb* out);
