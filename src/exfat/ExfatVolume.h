#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "exfat/ExfatBitmap.h"
#include "exfat/ExfatUpcase.h"
#include "scan/FoundEntryArray.h"
#include "scan/ScanRequest.h"
#include "scan/ScanState.h"
#include "scan/VolumeFields.h"
#include "scan/WalkProgress.h"
#include "seams/Seams.h"
#include "volume/ExfatBootRegion.h"
#include "volume/VolumeDrive.h"

struct CompleteScanState;
struct EntryTimes;
class RawDiskDevice;

// An exFAT volume: the third kind beside FatVolume and Fat32Volume, with the same shape. The
// constructor opens it (lock, boot region, allocation bitmap, up-case table) and leaves status
// flags instead of failing; Scan reads its directories. FAT sectors are read on demand (the
// raw disk device caches them); the allocation bitmap, which on exFAT is what says a cluster
// is free, is kept in memory.
//
// Owns its bitmap and up-case table. The device belongs to the caller and must outlive the
// volume.
class ExfatVolume : public VolumeDrive {
  public:
    ExfatVolume(char driveLetter, RawDiskDevice* device);
    ~ExfatVolume();
    // Stores the drive identity and nothing else: no disk access.
    struct Unopened {};
    ExfatVolume(Unopened, char driveLetter, RawDiskDevice* device);
    ExfatVolume(const ExfatVolume&) = delete;
    ExfatVolume& operator=(const ExfatVolume&) = delete;

    static constexpr int kFatType = 64;  // the document's FatType() while it holds this kind
    // What the front ends are told of this kind: the name of its file system, and whether its
    // entries carry 8.3 names. Its fields for `varnel info` come from VolumeFields, below.
    static constexpr bool kHasShortNames = false;
    static constexpr uint64_t kMaxFileBytes = uint64_t{1} << 44;  // 16 TiB, past any card
    const char* FileSystemName() const { return "exFAT"; }

    // Whether the drive holds exFAT: "EXFAT   " in its main or its backup boot sector.
    static bool IsOnDrive(char driveLetter, RawDiskDevice* device);

    // Geometry, from the boot region (sectors of bytesPerSector bytes).
    ExfatBootSector boot;
    uint32_t bytesPerSector = 0;
    uint32_t sectorsPerCluster = 0;
    uint32_t bytesPerCluster = 0;
    uint64_t totalSectors = 0;  // the volume length
    uint32_t fatCount = 0;
    uint32_t activeFat = 0;
    uint32_t activeFatStart = 0;   // first sector of the FAT in use
    uint32_t firstDataSector = 0;  // the cluster heap
    uint32_t clusterCount = 0;
    uint32_t clusterLimit = 0;  // one past the highest valid cluster
    uint32_t rootCluster = 0;
    uint32_t bootRegionSector = 0;   // 0, or 12 when the main region failed and the backup served
    int32_t bootChecksumFailed = 0;  // the region used does not match its checksum sector

    // What the root directory says about the volume.
    uint32_t bitmapCluster = 0;
    uint64_t bitmapLength = 0;
    uint32_t upcaseCluster = 0;
    uint64_t upcaseLength = 0;
    uint32_t upcaseChecksum = 0;
    // The clusters the bitmap and the up-case table were read from (by their chains, or as
    // one run): where ddrescue's map is asked whether they were rescued.
    std::vector<uint32_t> bitmapClusters;
    std::vector<uint32_t> upcaseClusters;
    // The built-in table is used: 1 where the volume's was missing or damaged, 2 where it
    // confirmed hardly any name of the root and the built-in one confirmed more.
    int32_t upcaseFallback = 0;
    std::string volumeLabel;  // UTF-8
    ExfatAllocationBitmap bitmap;
    ExfatUpcaseTable upcase;

    int32_t isFat32 = 0;
    int32_t fatReadErrors = 0;
    int32_t fatFailed = 0;  // the allocation bitmap could not be found or read

    // The walk's own state on this kind.
    std::unordered_set<uint32_t> liveStarts;  // first clusters of live files and directories

    // Sectors, clusters and the FAT.
    int ReadVolumeSectors(uint64_t firstSector, uint32_t count, uint8_t* buffer);
    // File data: read around the sector cache, straight into `buffer`.
    int ReadContentSectors(uint64_t firstSector, uint32_t count, uint8_t* buffer);
    // A few KiB of file data at places far apart (the content checks), without read-ahead;
    // `looked`: the parts of the request the caller reads (VolumeDrive::ReadScattered).
    int ReadScatteredSectors(uint64_t firstSector, uint32_t count, uint8_t* buffer,
                             std::span<const RequestPart> looked = {});
    // File data past read errors (VolumeDrive::ReadSalvaging), the sectors it names the
    // device's; answers the volume's sectors in `buffer`.
    uint32_t ReadContentSalvaging(uint64_t firstSector, uint32_t count, uint8_t* buffer,
                                  SalvagedRead& salvaged, bool sectorBySector);
    // Clusters read straight into `out`, around the sector cache (ReadFreeSpace).
    bool ReadClustersDirect(uint32_t first, uint32_t count, uint8_t* out);
    uint64_t ClusterSector(uint32_t cluster) const;
    bool IsHeapCluster(uint64_t cluster) const;
    uint32_t FatEntry(uint32_t cluster);  // EXFAT_BAD_CLUSTER when it cannot be read
    bool IsFreeCluster(uint32_t cluster) const { return bitmap.IsFree(cluster); }
    // One past the last cluster whose state is known: the loaded bitmap covers the heap.
    uint32_t FatEntryLimit() const { return clusterLimit; }
    // The clusters of a directory or system file: `first` and, without a FAT chain, those
    // after it; with one, its links. At most `maxClusters`, none twice, none outside the heap;
    // with `freeOnly` the run ends at the first cluster the bitmap marks in use.
    std::vector<uint32_t> FollowClusters(uint32_t first, uint64_t maxClusters, bool noFatChain,
                                         bool freeOnly);
    // Reads those clusters one after another, as far as they can be read, those that follow
    // each other on the disk in one request without read-ahead; false when one cannot be read.
    bool ReadClusters(const std::vector<uint32_t>& clusters, std::vector<uint8_t>& out);

    // Construction steps. A boot region whose parameter block passed its checks, at its first
    // sector (0, or the backup's).
    struct BootRegion {
        uint32_t sector = 0;
        ExfatBootSector boot;
        bool checksumOk = false;
    };
    // The usable regions, the better first (the checksum holds; else the main one); none sets
    // the flags that say why.
    std::vector<BootRegion> ReadBootRegions();
    void UseBootRegion(const BootRegion& region);
    int ReadSystemEntries();  // 0, or 1 when the allocation bitmap cannot be had

    // Walk and complete scan.

    // The dates a recovered file takes, and the disk-changed check.
    ::EntryTimes EntryTimes(const FoundEntry& entry) const;
    int IsSameDisk();
};

// The steps of a scan of this kind, in the order RunScan (scan/VolumeScan.h) takes them: each
// reads the volume and fills the scan.
void SearchFreeSpace(ExfatVolume& volume,
                     ScanState& scan);  // the complete scan's first half, before the walk
int ScanDirectory(ExfatVolume& volume, ScanState& scan, int parentIndex, int depth);
void PruneEntries(ExfatVolume& volume, ScanState& scan);
void DropRenameLeftovers(ExfatVolume& volume,
                         ScanState& scan);  // ExfatRenameLeftovers.cpp, part of the pruning
int CompleteScan(ExfatVolume& volume,
                 ScanState& scan);  // after the walk: the lost directories in free space
// Where a carved file's record says its data lies, as recovery reads it; `oneRun` when its
// clusters follow each other (CompleteScan's carving, scan/CarveStage.h).
void CarvedRecordLayout(ExfatVolume& volume, FoundEntry& record, bool oneRun);
// Scans the opened volume as `request` asks and returns what the scan found.
std::unique_ptr<ScanState> Scan(ExfatVolume& volume, const ScanRequest& request,
                                const Seams& seams);
// The volume's fields for `varnel info`, in a fixed order.
InfoFields VolumeFields(ExfatVolume& volume);

// How recovery and the ratings find an exFAT file's data: declared with the kind and defined in
// ExfatRecovery.h and ExfatFileLayout.h, so that code which reaches them for this kind without
// their definitions fails to build instead of taking the FAT ones.
template <class Volume>
struct EntryRecovery;
template <class Volume>
class FileLayout;
template <>
struct EntryRecovery<ExfatVolume>;
template <>
class FileLayout<ExfatVolume>;
