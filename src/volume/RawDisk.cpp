#include "volume/RawDisk.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "volume/AnswerWatch.h"
#include "volume/BlockDevices.h"
#include "volume/DiskLayout.h"
#include "volume/DriveLetters.h"
#include "volume/ExfatBootRegion.h"
#include "volume/ExfatLayout.h"
#include "volume/LittleEndian.h"
#include "volume/ReadExtents.h"
#include "volume/RescueMap.h"
#include "volume/SectorCache.h"
#include "volume/SourceFile.h"

// One bound drive as the device reads it. The cache reads through `file`, so both live and go
// together; `lock` is the descriptor that Lock holds until Unlock; `scattered`, opened on the
// first scattered read, the one those go through (`file` where it cannot be opened).
struct RawDiskDevice::OpenDrive {
    SourceFile file;
    SourceFile scattered;
    bool scatteredTried = false;
    uint64_t offset = 0;
    uint64_t length = 0;  // bytes of the volume that the source really holds
    uint32_t sectorSize = 0;
    std::shared_ptr<const RescueMap> rescueMap;  // of an image ddrescue wrote; may be null
    std::unique_ptr<SectorCache> cache;
    SourceFile lock;
    AnswerWatch answers;
    ReadExtents asked;  // every byte range asked of the source, read or not

    // Whether the bytes at `start` (into the drive) were rescued, where a mapfile says.
    bool Rescued(uint64_t start, uint64_t size) const {
        return rescueMap == nullptr || rescueMap->Rescued(offset + start, size);
    }

    // Reads [start, start + size) of the drive sector by sector past the page cache, after a
    // read of it failed: whether every sector read, errno saying why not. Errors that no
    // sector would answer otherwise (the end of the source, a device gone) are not retried,
    // and the first sector that fails ends it.
    bool ReadEachSector(uint64_t start, size_t size, uint8_t* out) {
        const int failure = errno;
        if (failure == ENODATA || failure == ENXIO || failure == ENODEV || failure == ENOMEDIUM)
            return false;
        for (size_t done = 0; done < size; done += sectorSize) {
            if (answers.StoppedAnswering()) {
                errno = ENXIO;
                return false;
            }
            const uint64_t at = start + done;
            const size_t part = std::min<size_t>(sectorSize, size - done);
            const int error = file.ReadPastCache(offset + at, part, out + done);
            errno = error;
            if (error == ENODATA) return false;
            Note(error == 0, at);
            if (error != 0) return false;
        }
        return true;
    }

    // Counts a read of `bytes` at `start` (bytes into the drive), with errno as it failed.
    void Note(bool read, uint64_t start) {
        if (read) {
            answers.Succeeded(start);
            return;
        }
        const int error = errno;
        std::vector<uint8_t> sector(sectorSize);
        answers.Failed(error, [this, &sector](uint64_t at) {
            return file.ReadPastCache(offset + at, sector.size(), sector.data()) == 0;
        });
        errno = error;  // the failure's, not the probe's
    }
};

namespace {

bool IsSupportedSectorSize(uint32_t bytes) {
    return bytes == 512 || bytes == 1024 || bytes == 2048 || bytes == 4096;
}

// A binding length of 0 means up to the end of the source. With offset 1048576 and a source of
// 3145728 bytes that gives 2097152; a binding length of 4194304 is cut to the same value. An
// offset at or past the end gives 0, as does a source size of 0, and ReadThrough then refuses
// every read of one sector or more.
uint64_t AvailableLength(const DriveBinding& binding, uint64_t sourceSize) {
    const uint64_t available = sourceSize > binding.offset ? sourceSize - binding.offset : 0;
    return binding.length != 0 ? std::min(binding.length, available) : available;
}

// Whether the parts named lie within a request of `size` bytes; none named: no.
bool LooksWithin(std::span<const RequestPart> looked, uint64_t size) {
    return !looked.empty() &&
           std::all_of(looked.begin(), looked.end(), [size](const RequestPart& p) {
               return p.offset <= size && p.length <= size - p.offset;
           });
}

// `size` bytes at `at`, or only the parts `looked` at where the page cache holds them all.
bool ReadRequest(const SourceFile& file, uint64_t at, uint64_t size, uint8_t* buffer,
                 std::span<const RequestPart> looked) {
    if (!LooksWithin(looked, size) || !file.InPageCache(at, size))
        return file.ReadExact(at, static_cast<size_t>(size), buffer);
    for (const RequestPart& part : looked)
        if (!file.ReadExact(at + part.offset, part.length, buffer + part.offset)) return false;
    return true;
}

// The boot sector's bytes per sector when it is a size FAT or exFAT uses, else the source's
// own. A card's volume keeps its sectors when a USB bridge shows the card in 4096-byte ones:
// the page cache reads any byte range, and a read past it covers the device's sector.
uint32_t SectorSizeOf(const SourceFile& file, uint64_t offset, uint64_t length) {
    std::array<uint8_t, 512> boot{};
    const bool read =
        length >= boot.size() && (file.ReadExact(offset, boot.size(), boot.data()) ||
                                  file.ReadPastCache(offset, boot.size(), boot.data()) == 0);
    if (read) {
        const uint32_t fromBoot =
            IsExfatBootSector(boot.data())
                ? 1u << std::min(boot[EXFAT_BYTES_PER_SECTOR_SHIFT], uint8_t{31})
                : ReadLe16(boot.data() + BPB_BYTES_PER_SECTOR);
        if (IsSupportedSectorSize(fromBoot)) return fromBoot;
    }
    return file.LogicalSectorSize();
}

// The devices whose read-write mount makes reading `binding` unsafe: the source itself and,
// of its partitions, all for a whole-source binding or the bound one.
std::vector<dev_t> DevicesThatMustNotBeMounted(dev_t source, int partition) {
    std::vector<dev_t> devices{source};
    for (const KernelPartition& kernelPartition : PartitionsOf(source)) {
        if (partition == 0 || kernelPartition.number == partition) {
            devices.push_back(kernelPartition.device);
        }
    }
    return devices;
}

// The devices of a block-device drive whose use by others makes reading it unsafe; none for an
// image. Looked up through the path, so that the answer does not depend on being allowed to
// open the device.
std::vector<dev_t> DevicesInTheWayOf(const DriveBinding& binding) {
    struct stat st {};
    if (stat(binding.sourcePath.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return {};
    return DevicesThatMustNotBeMounted(st.st_rdev, binding.partition);
}

// A program that holds a device open for writing only for a moment (losetup trying loop
// devices for a free one, a partition probe) serves no mount: only a writer that is still
// there a moment later counts.
std::optional<DeviceWriter> LastingWriterOf(const std::vector<dev_t>& devices) {
    constexpr int kLooks = 3;
    constexpr auto kPause = std::chrono::milliseconds(100);
    std::optional<DeviceWriter> writer = FindDeviceWriter(devices);
    for (int look = 1; writer && look < kLooks; ++look) {
        std::this_thread::sleep_for(kPause);
        writer = FindDeviceWriter(devices);
    }
    return writer;
}

// Mounted read-write, or held open for writing by another process (a FUSE driver's mount
// names no device): the kernel or a driver may write while the drive is read.
bool InUseByOthers(const DriveBinding& binding) {
    const std::vector<dev_t> devices = DevicesInTheWayOf(binding);
    return !devices.empty() && (FindReadWriteMount(devices) || LastingWriterOf(devices));
}

}  // namespace

std::optional<MountEntry> ReadWriteMountOf(const DriveBinding& binding) {
    const std::vector<dev_t> devices = DevicesInTheWayOf(binding);
    return devices.empty() ? std::nullopt : FindReadWriteMount(devices);
}

std::optional<DeviceWriter> WriterOf(const DriveBinding& binding) {
    const std::vector<dev_t> devices = DevicesInTheWayOf(binding);
    return devices.empty() ? std::nullopt : LastingWriterOf(devices);
}

RawDiskDevice::RawDiskDevice(const DriveTable& driveTable) : table(driveTable) {}

// Defined here because destroying the map's unique_ptr values needs the complete OpenDrive, which
// the header only declares.
RawDiskDevice::~RawDiskDevice() = default;

RawDiskDevice::OpenDrive* RawDiskDevice::Open(char letter, int& error) {
    if (const auto found = open_.find(letter); found != open_.end()) return found->second.get();
    const DriveBinding* binding = table.Find(letter);
    if (binding == nullptr) {
        error = ENODEV;
        return nullptr;
    }
    auto drive = std::make_unique<OpenDrive>();
    if (const int openError = OpenDriveSource(*binding, drive->file); openError != 0) {
        error = openError;
        return nullptr;
    }
    drive->offset = binding->offset;
    drive->length = AvailableLength(*binding, drive->file.Size());
    drive->rescueMap = binding->rescueMap;
    if (drive->rescueMap && drive->rescueMap->End() > drive->offset) {
        // A ddrescue image ends with the last byte it rescued, where the card went on: what
        // the map names past the image's end is unreadable, not past the end of the volume.
        const uint64_t mapped = drive->rescueMap->End() - drive->offset;
        // A partition of it still ends where its table says.
        const bool partition = binding->partition != 0 && binding->length != 0;
        drive->length =
            std::max(drive->length, partition ? std::min(binding->length, mapped) : mapped);
    }
    drive->sectorSize = SectorSizeOf(drive->file, drive->offset, drive->length);
    const SourceFile* file = &drive->file;
    const uint64_t offset = drive->offset;
    OpenDrive* opened = drive.get();
    drive->cache = std::make_unique<SectorCache>(
        [file, offset](uint64_t at, size_t size, uint8_t* out) {
            return file->ReadExact(offset + at, size, out);
        },
        SectorCache::DEFAULT_MAX_BYTES,
        [opened](uint64_t at, size_t size, uint8_t* out) {
            return opened->ReadEachSector(at, size, out);
        });
    return open_.emplace(letter, std::move(drive)).first->second.get();
}

uint32_t RawDiskDevice::SectorSize(char letter) {
    int error = 0;
    const OpenDrive* drive = Open(letter, error);
    return drive != nullptr ? drive->sectorSize : 0;
}

int RawDiskDevice::Read(char letter, uint64_t firstSector, uint32_t count, uint8_t* buffer) {
    return ReadThrough(letter, firstSector, count, buffer, ReadPath::Cached);
}

int RawDiskDevice::ReadDirect(char letter, uint64_t firstSector, uint32_t count, uint8_t* buffer) {
    return ReadThrough(letter, firstSector, count, buffer, ReadPath::Direct);
}

int RawDiskDevice::ReadScattered(char letter, uint64_t firstSector, uint32_t count, uint8_t* buffer,
                                 std::span<const RequestPart> looked) {
    return ReadThrough(letter, firstSector, count, buffer, ReadPath::Scattered, looked);
}

// The pointer stays valid across later calls because entries are not removed from `open_` and each
// keeps its one cache.
const uint64_t* RawDiskDevice::MediumGeneration(char letter) {
    int error = 0;
    const OpenDrive* drive = Open(letter, error);
    return drive != nullptr ? &drive->cache->MediumGeneration() : nullptr;
}

int RawDiskDevice::ReadThrough(char letter, uint64_t firstSector, uint32_t count, uint8_t* buffer,
                               ReadPath path, std::span<const RequestPart> looked) {
    int error = 0;
    OpenDrive* drive = Open(letter, error);
    if (drive == nullptr || buffer == nullptr) return -1;
    const uint64_t size = uint64_t{count} * drive->sectorSize;
    errno = ENODATA;  // past the end of the volume
    if (firstSector > drive->length / drive->sectorSize) return -1;
    const uint64_t start = firstSector * drive->sectorSize;
    if (drive->length - start < size) return -1;
    drive->asked.Add(drive->offset + start, size);
    if (drive->answers.StoppedAnswering()) {
        errno = ENXIO;
        return -1;
    }
    if (!drive->Rescued(start, size)) {
        errno = READ_NOT_RESCUED;  // zeros in the image, not the card's: never handed out
        return -1;
    }
    SectorCache& cache = *drive->cache;
    const bool scattered = path == ReadPath::Scattered || path == ReadPath::ScatteredOnce;
    if (scattered && start != 0 && !drive->scatteredTried) {
        drive->scatteredTried = true;
        drive->file.OpenForScatteredReads(drive->scattered);
    }
    errno = 0;
    bool read = false;
    // The boot sector, which tells a changed medium, is read through the cache alone.
    if (scattered && start != 0 && drive->scattered.IsOpen())
        read = ReadRequest(drive->scattered, drive->offset + start, size, buffer, looked);
    else if (path == ReadPath::Cached)
        read = cache.Read(start, static_cast<size_t>(size), buffer);  // rereads as below
    else
        read = cache.ReadDirect(start, static_cast<size_t>(size), buffer);
    drive->Note(read, start);
    // A directory or a file's head beside a bad sector (see ReadEachSector).
    if (!read && path == ReadPath::Scattered)
        read = drive->ReadEachSector(start, static_cast<size_t>(size), buffer);
    return read ? 0 : -1;
}

int RawDiskDevice::ReadSectorAlone(OpenDrive& drive, uint64_t start, uint8_t* out) {
    drive.asked.Add(drive.offset + start, drive.sectorSize);
    if (!drive.Rescued(start, drive.sectorSize)) return READ_NOT_RESCUED;
    const int error = drive.file.ReadPastCache(drive.offset + start, drive.sectorSize, out);
    errno = error;
    if (error != ENODATA) drive.Note(error == 0, start);
    return error;
}

uint32_t RawDiskDevice::ReadSalvaging(char letter, uint64_t firstSector, uint32_t count,
                                      uint8_t* buffer, SalvagedRead& salvaged,
                                      bool sectorBySector) {
    salvaged.unreadable.clear();
    int error = 0;
    OpenDrive* drive = Open(letter, error);
    if (drive == nullptr || buffer == nullptr) return 0;
    salvaged.sectorSize = drive->sectorSize;
    salvaged.sourceFirstSector = drive->offset / drive->sectorSize + firstSector;
    // Past the end of the volume nothing is there to salvage: the sectors before it are.
    const uint64_t sectors = drive->length / drive->sectorSize;
    if (firstSector >= sectors) return 0;
    count = static_cast<uint32_t>(std::min<uint64_t>(count, sectors - firstSector));
    // Sector by sector below, with its own retry, where the whole request fails.
    const ReadPath path = uint64_t{count} * drive->sectorSize < SALVAGING_SCATTERED_BYTES
                              ? ReadPath::ScatteredOnce
                              : ReadPath::Direct;
    if (ReadThrough(letter, firstSector, count, buffer, path) == 0) return count;
    for (uint32_t i = 0; i < count; ++i) {
        if (drive->answers.StoppedAnswering()) return i;
        uint8_t* out = buffer + size_t{i} * drive->sectorSize;
        const uint64_t start = (firstSector + i) * drive->sectorSize;
        if (sectorBySector) {
            // One retry: a sector that fails twice in a row is taken as unreadable, where more
            // tries would only wear a dying card and spend the user's time. The source ending
            // early (an image cut short since it was opened) holds nothing more to salvage.
            int failure = ReadSectorAlone(*drive, start, out);
            if (failure != 0 && failure != ENODATA) failure = ReadSectorAlone(*drive, start, out);
            if (failure == 0) continue;
            if (failure == ENODATA) return i;
        }
        std::memset(out, 0, drive->sectorSize);
        salvaged.unreadable.push_back(i);
    }
    return count;
}

const ReadExtents* RawDiskDevice::Asked(char letter) {
    int error = 0;
    const OpenDrive* drive = Open(letter, error);
    return drive != nullptr ? &drive->asked : nullptr;
}

bool RawDiskDevice::StoppedAnswering(char letter) {
    int error = 0;
    const OpenDrive* drive = Open(letter, error);
    return drive != nullptr && drive->answers.StoppedAnswering();
}

uint64_t RawDiskDevice::BytesKnownUnreadable(char letter, uint64_t start, uint64_t size) {
    int error = 0;
    const OpenDrive* drive = Open(letter, error);
    if (drive == nullptr || size == 0) return 0;
    const uint64_t held = start < drive->length ? std::min(size, drive->length - start) : 0;
    const uint64_t unrescued = drive->rescueMap != nullptr && held != 0
                                   ? drive->rescueMap->UnrescuedBytes(drive->offset + start, held)
                                   : 0;
    return size - held + unrescued;
}

int RawDiskDevice::Lock(char letter) {
    if (!IsDriveLetter(letter)) return EINVAL;
    const DriveBinding* binding = table.Find(letter);
    if (binding == nullptr) return ENODEV;
    if (InUseByOthers(*binding)) return EBUSY;
    SourceFile lock;
    if (const int error = OpenDriveSource(*binding, lock); error != 0) return error;
    int error = 0;
    OpenDrive* drive = Open(letter, error);
    if (drive == nullptr) return error;
    drive->lock = std::move(lock);
    return 0;
}

void RawDiskDevice::Unlock(char letter) {
    int error = 0;
    if (OpenDrive* drive = IsDriveLetter(letter) ? Open(letter, error) : nullptr)
        drive->lock = SourceFile();
}

int RawDiskDevice::QueryFat(char letter) {
    std::array<uint8_t, BOOT_SECTOR_BUFFER_SIZE> boot{};
    if (Read(letter, 0, 1, boot.data()) != 0) return FAT_QUERY_FAILED;
    return ReadLe16(boot.data() + BPB_SECTORS_PER_FAT_16) == 0 ? FAT_QUERY_FAT32 : FAT_QUERY_FAT16;
}
