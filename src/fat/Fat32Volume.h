#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "fat/FatDrive.h"
#include "fat/FatPieces.h"
#include "scan/CompleteScanState.h"
#include "scan/EntryChecks.h"
#include "scan/FoundEntryArray.h"
#include "scan/ScanRequest.h"
#include "scan/ScanState.h"
#include "scan/VolumeFields.h"
#include "scan/WalkProgress.h"
#include "seams/Seams.h"
#include "volume/FreeClusterBitmap.h"

class RawDiskDevice;

// A FAT32 volume: the twin of FatVolume. Its FAT is read in pieces, on the first lookup of an
// entry in each, and kept (FatPieces); the complete scan, which asks about every cluster,
// takes the free clusters from one pass over the FAT instead. The constructor opens it (lock, boot
// sector) and leaves status flags instead of failing; Scan reads its directories.
//
// The device belongs to the caller and must outlive the volume.
class Fat32Volume : public FatDrive {
  public:
    Fat32Volume(char driveLetter, RawDiskDevice* device);
    ~Fat32Volume();
    // Stores the drive identity and nothing else: no disk access. For reading a boot sector
    // alone (`varnel drives`) and for tests that set the geometry up themselves.
    struct Unopened {};
    Fat32Volume(Unopened, char driveLetter, RawDiskDevice* device);
    Fat32Volume(const Fat32Volume&) = delete;
    Fat32Volume& operator=(const Fat32Volume&) = delete;

    static constexpr int kFatType = 32;  // the document's FatType() while it holds this kind
    // What the front ends are told of this kind: the name of its file system, and whether its
    // entries carry 8.3 names. Its fields for `varnel info` come from VolumeFields, below.
    static constexpr bool kHasShortNames = true;
    static constexpr uint64_t kMaxFileBytes = 0xFFFFFFFF;  // a directory entry's 32-bit size
    const char* FileSystemName() const { return "FAT32"; }

    static constexpr int32_t FAT_READ_ERRORS_TO_GIVE_UP = 3;
    int32_t fatReadErrors = 0;  // failed FAT sector reads; from 3 on no FAT sector is read

    // Geometry.
    uint32_t fatMirroring = 0;  // 1: all copies mirrored, read the first; 0: read the active one
    uint32_t bytesPerSector = 0;
    uint32_t sectorsPerFat = 0;
    uint32_t sectorsPerCluster = 0;
    uint32_t fatCount = 0;
    uint32_t reservedSectors = 0;
    uint32_t fatSectors = 0;
    uint32_t firstDataSector = 0;
    uint32_t bytesPerCluster = 0;
    uint32_t activeFatStart = 0;
    uint32_t firstFatSector = 0;
    uint32_t totalSectors = 0;
    uint32_t clusterLimit = 0;
    uint32_t fatBytes = 0;
    uint32_t activeFat = 0;
    uint32_t rootCluster = 0;
    uint32_t rootDirSector = 0;

    int32_t isFat32 = 0;  // what the drive query answered

    // The walk's own state on this kind.
    double clusterTally = 0.0;
    std::unordered_set<uint32_t> ancestorClusters;  // those of the calls under way

    // The FAT as it was last read: the pieces lookups asked for, and the bitmap once asked for.
    FatPieces fatPieces;
    uint64_t fatPiecesGeneration = 0;  // the medium generation they were read from
    bool fatPiecesReady = false;
    FreeClusterBitmap freeClusters;
    uint64_t freeClustersGeneration = 0;  // the medium generation it was built for
    bool freeClustersTried = false;
    const uint64_t* mediumGeneration = nullptr;  // the device's counter, looked up once
    std::vector<uint8_t> lastFatSectorBytes;     // read alone, where its piece could not be
    uint32_t lastFatSector = UINT32_MAX;
    uint64_t lastFatSectorGeneration = 0;

    // Geometry and FAT.
    uint32_t SectorToCluster(uint32_t sector) const;
    int ParseBootSector(const uint8_t* sector);  // 0, or 1 for an invalid parameter block
    uint32_t ReadFat32Entry(uint32_t cluster);
    // One sector of the FAT in use, `sector` of the copy at `copyStart`: where it does not
    // read, the same sector of the second copy when the copies are mirrored.
    bool ReadFatSector(uint32_t sector, uint32_t copyStart, uint8_t* out);
    std::unordered_set<uint32_t> fatSectorsMended;      // taken from the second copy
    std::unordered_set<uint32_t> fatSectorsGarbledSet;  // read, but garbage: the second's taken
    bool IsGarbageSector(uint32_t sector, const uint8_t* bytes) const;
    void MendGarbledSector(uint32_t sector, uint8_t* bytes);
    uint32_t FatEntry(uint32_t cluster);
    uint32_t FatEntryLimit() const;  // one past the last cluster whose entry the FAT holds
    uint16_t ChainLength(uint32_t cluster);
    int IsFreeStart(uint32_t cluster, uint32_t size);
    // FatEntry(cluster) == 0, answered from the free-cluster bitmap where one was built and
    // covers the cluster, else from the FAT's pieces.
    bool IsFreeCluster(uint32_t cluster);
    // The bitmap of the FAT as it stands on the medium now, built on first use and again
    // after the medium changed: for whoever asks about most clusters (the complete scan,
    // the free-cluster count), as one pass over the FAT in large reads costs less than its
    // pieces. nullptr when the FAT could not be read whole (the lookups then read as always,
    // counting their failures).
    const FreeClusterBitmap* FreeBitmap();

    // Checks.
    int CheckEntry(const uint8_t* entry, int skipChainTest);
    FreeClusterRuns freeRuns;  // what the ratings found free
    uint8_t RateRecovery(uint32_t startCluster, uint32_t size);
    RatingVerdict RateClusters(uint32_t startCluster, uint32_t size);  // with the reason

    // Walk and complete scan.
    // Clusters read straight into `out`, around the sector cache (ReadFreeSpace).
    bool ReadClustersDirect(uint32_t first, uint32_t count, uint8_t* out);

    // The disk-changed check.
    int IsSameDisk();

    // What the shared walk, checks and recovery ask of either twin, besides FatDrive's reads.
    static constexpr bool kIsFat32 = true;
    uint32_t EntryStartCluster(const uint8_t* entry) const;
    bool IsEndOfChainValue(uint32_t cluster) const { return (cluster & 0x0FFFFFFF) >= 0x0FFFFFF8; }
    bool ChainTestsDisabled() const { return fatReadErrors >= 3; }
};

// The steps of a scan of this kind, in the order RunScan (scan/VolumeScan.h) takes them: each
// reads the volume and fills the scan.
void SearchFreeSpace(Fat32Volume& volume,
                     ScanState& scan);  // the complete scan's first half, before the walk
int ScanDirectory(Fat32Volume& volume, ScanState& scan, int parentIndex, int depth);
void PruneEntries(Fat32Volume& volume, ScanState& scan);
int CompleteScan(Fat32Volume& volume, ScanState& scan);  // after the walk: the lost directories
// Where a carved file's record says its data lies, as recovery reads it; `oneRun` when its
// clusters follow each other (CompleteScan's carving, scan/CarveStage.h).
void CarvedRecordLayout(Fat32Volume& volume, FoundEntry& record, bool oneRun);
// Scans the opened volume as `request` asks and returns what the scan found.
std::unique_ptr<ScanState> Scan(Fat32Volume& volume, const ScanRequest& request,
                                const Seams& seams);
// The volume's fields for `varnel info`, in a fixed order.
InfoFields VolumeFields(Fat32Volume& volume);
