#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "volume/BlockDevices.h"
#include "volume/DriveTable.h"
#include "volume/RequestPart.h"

// Answers of RawDiskDevice::QueryFat. A volume keeps the answer as its lock result where the
// drive is not of its kind, so the values stay those the drive messages know.
inline constexpr int FAT_QUERY_FAILED = -1;  // the boot sector cannot be read
inline constexpr int FAT_QUERY_FAT32 = 0;    // the 16-bit sectors-per-FAT field is 0
inline constexpr int FAT_QUERY_FAT16 = 1;    // FAT12 or FAT16

class ReadExtents;
class SectorCache;

// What a salvaging read could not read: the request's sectors (0 its first) that answered with
// an error twice and were written as zeros, and where the request starts on the source (the
// image or the device, for naming the sectors as ddrescue and the user know them).
struct SalvagedRead {
    std::vector<uint32_t> unreadable;
    uint64_t sourceFirstSector = 0;
    uint32_t sectorSize = 0;
};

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
    // Opens the drive's source once more and holds it while a scan reads the drive: 0, or the
    // reason it is refused (EBUSY while mounted read-write or held open for writing by
    // another program, else what opening said).
    int Lock(char letter);
    void Unlock(char letter);
    // Whether the drive's boot sector describes FAT32, by its 16-bit sectors-per-FAT field.
    int QueryFat(char letter);
    // Reads answer 0 when every byte was read and -1 otherwise (a short read too).
    int Read(char letter, uint64_t firstSector, uint32_t count, uint8_t* buffer);
    // Like Read, but straight from the disk into `buffer`, whatever its size, keeping nothing
    // in the cache: for file data and free-space searches, read in requests of a MiB or more.
    int ReadDirect(char letter, uint64_t firstSector, uint32_t count, uint8_t* buffer);
    // Like ReadDirect, for reads of a few KiB at places far apart (the first and last bytes of
    // every file the ratings check): through a descriptor of their own that asks the kernel
    // for no read-ahead, so that each costs what it reads, and the read-ahead of the walk's
    // reads on the other descriptor goes on undisturbed. Falls back to ReadDirect where the
    // source cannot be opened a second time. A request that spans several small pieces (a
    // card answers one request sooner than two) may name them in `looked`: where the page
    // cache holds the whole request already, only those parts are copied into `buffer` and
    // the rest of it is left as it was, since copying the bytes between them would cost more
    // than asking for each. What is asked of the drive, and what the read answers, is the same
    // either way.
    int ReadScattered(char letter, uint64_t firstSector, uint32_t count, uint8_t* buffer,
                      std::span<const RequestPart> looked = {});
    // Reads like ReadDirect, or like ReadScattered for fewer than SALVAGING_SCATTERED_BYTES;
    // where that fails, each sector on its own past every cache
    // (SourceFile::ReadPastCache), once more where it fails again, and zeros for the sectors
    // that still fail, named in `salvaged`. Without `sectorBySector` a failed request is not
    // read again: all its sectors are zeros and named. Answers how many of the sectors are in
    // `buffer`: `count`, or those before the end of the drive or before the device stopped
    // answering.
    uint32_t ReadSalvaging(char letter, uint64_t firstSector, uint32_t count, uint8_t* buffer,
                           SalvagedRead& salvaged, bool sectorBySector = true);
    // A recovery reads a file's clusters run by run: a run this short (a small file, most of
    // a card's) is read without read-ahead, which would read on into the files after it for
    // nothing, while the long runs of large files keep it, to stream at the card's speed.
    static constexpr uint64_t SALVAGING_SCATTERED_BYTES = 1024 * 1024;
    // The byte ranges of the source that reads of the drive asked for, read or not; nullptr
    // for a drive that cannot be opened.
    const ReadExtents* Asked(char letter);
    // Whether the drive's device stopped answering (AnswerWatch): no read is tried on it then.
    bool StoppedAnswering(char letter);
    // How many bytes of [start, start + size) of the drive no read can give, known without
    // reading: past the end of what the source holds (an image cut short), or outside what
    // ddrescue rescued. 0 for a drive that cannot be opened.
    uint64_t BytesKnownUnreadable(char letter, uint64_t start, uint64_t size);
    // A counter that moves on whenever the drive's medium was found changed (see
    // SectorCache); it lives as long as the device. nullptr for a drive that cannot be opened.
    const uint64_t* MediumGeneration(char letter);

  private:
    // Cached and Scattered reads, for metadata and the content checks, read a request that
    // failed once more sector by sector past the page cache; ScatteredOnce does not.
    enum class ReadPath { Cached, Direct, Scattered, ScatteredOnce };
    int ReadThrough(char letter, uint64_t firstSector, uint32_t count, uint8_t* buffer,
                    ReadPath path, std::span<const RequestPart> looked = {});
    int ReadSectorAlone(OpenDrive& drive, uint64_t start, uint8_t* out);  // 0 or errno

    std::map<char, std::unique_ptr<OpenDrive>> open_;
};

// The read-write mount that makes Lock refuse a block-device drive: of the device, or
// of one of its partitions that the drive covers. Nothing for an image.
std::optional<MountEntry> ReadWriteMountOf(const DriveBinding& drive);
// Another process that holds the drive's device (or a partition of it) open for writing.
std::optional<DeviceWriter> WriterOf(const DriveBinding& drive);
