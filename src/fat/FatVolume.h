#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <unordered_set>
#include <vector>

#include "fat/FatDrive.h"
#include "scan/CompleteScanState.h"
#include "scan/EntryChecks.h"
#include "scan/FoundEntryArray.h"
#include "scan/ScanRequest.h"
#include "scan/ScanState.h"
#include "scan/VolumeFields.h"
#include "scan/WalkProgress.h"
#include "seams/Seams.h"

class RawDiskDevice;

// A FAT12 or FAT16 volume. The constructor opens it (lock, boot sector, FAT) and leaves status
// flags instead of failing; Scan reads its directories. The whole FAT is kept in memory.
//
// Owns its FAT buffers. The device belongs to the caller and must outlive the volume.
class FatVolume : public FatDrive {
  public:
    FatVolume(char driveLetter, RawDiskDevice* device);
    ~FatVolume();
    // Stores the drive identity and nothing else: no disk access. For reading a boot sector
    // alone (`varnel drives`) and for tests that set the geometry up themselves.
    struct Unopened {};
    FatVolume(Unopened, char driveLetter, RawDiskDevice* device);
    FatVolume(const FatVolume&) = delete;
    FatVolume& operator=(const FatVolume&) = delete;

    static constexpr int kFatType = 16;  // the document's FatType() while it holds this kind
    // What the front ends are told of this kind: the name of its file system, and whether its
    // entries carry 8.3 names. Its fields for `varnel info` come from VolumeFields, below.
    static constexpr bool kHasShortNames = true;
    static constexpr uint64_t kMaxFileBytes = 0xFFFFFFFF;  // a directory entry's 32-bit size
    const char* FileSystemName() const { return isFat12 ? "FAT12" : "FAT16"; }

    // Geometry.
    uint16_t bytesPerSector = 0;
    uint16_t sectorsPerFat = 0;
    uint16_t sectorsPerCluster = 0;
    uint16_t rootDirSectors = 0;  // rounded up: what the walk reads of the root region
    uint16_t fatCount = 0;
    uint32_t reservedSectors = 0;
    uint32_t rootDirStart = 0;
    uint32_t fatSectors = 0;
    uint32_t firstDataSector = 0;
    uint32_t rootDirSectorsFloor = 0;  // rounded down: what the data area starts after
    uint32_t rootEntryCount = 0;
    uint32_t bytesPerCluster = 0;
    uint32_t firstFatSector = 0;
    uint32_t secondFatSector = 0;
    uint32_t totalSectors = 0;
    uint32_t clusterLimit = 0;  // one past the highest valid cluster
    uint32_t fatBytes = 0;
    uint16_t endOfChain = 0;

    // The FAT variant.
    int32_t isFat12 = 0;
    int32_t isFat16 = 0;
    int32_t isFat32 = 0;

    // FAT copies. fatTable/secondFatTable hold the 16-bit entries every accessor reads
    // (FAT12 unpacked, FAT16 decoded); fatTableEntries is how many entries they hold, and a
    // lookup beyond them reads as a bad cluster.
    std::vector<uint8_t> firstFatCopy;
    std::vector<uint8_t> secondFatCopy;
    std::vector<uint16_t> fatTable;
    std::vector<uint16_t> secondFatTable;
    uint32_t fatTableEntries = 0;

    int32_t fatFailed = 0;  // the FAT could not be read

    // The walk's own state on this kind.
    double clusterTally = 0.0;
    std::unordered_set<uint32_t> ancestorClusters;  // those of the calls under way

    // Geometry and FAT.
    uint32_t SectorToCluster(uint32_t sector) const;
    int ParseBootSector(const uint8_t* sector);  // 0, or 1 for an invalid parameter block
    int LoadFats();
    // Reads the first copy into firstFatCopy; where sectors of it fail to read, the second
    // copy's are taken (counted in fatSectorsFromSecondCopy). False when a sector reads in
    // neither copy.
    bool ReadFirstCopy();
    void UnpackFat12(const uint8_t* packed, std::vector<uint16_t>& entries) const;
    void CompareFatCopies();
    void TakeSoundSectorsOfSecondCopy();
    uint16_t FatEntry(uint32_t cluster) const;
    uint32_t FatEntryLimit() const;  // one past the last cluster whose entry the FAT holds
    uint16_t ChainLength(uint32_t cluster) const;
    int IsFreeStart(uint32_t cluster, uint32_t size) const;
    bool IsFreeCluster(uint32_t cluster) const { return FatEntry(cluster) == 0; }

    // Checks.
    int CheckEntry(const uint8_t* entry, int skipChainTest) const;
    mutable FreeClusterRuns freeRuns;  // what the ratings found free
    uint8_t RateRecovery(uint32_t startCluster, uint32_t size) const;
    RatingVerdict RateClusters(uint32_t startCluster, uint32_t size) const;  // with the reason

    // Walk and complete scan.
    // Clusters read straight into `out`, around the sector cache (ReadFreeSpace).
    bool ReadClustersDirect(uint32_t first, uint32_t count, uint8_t* out);

    // The disk-changed check: 1 the same, 0 changed, -1 the boot sector failed to read.
    int IsSameDisk();

    // What the shared walk, checks and recovery ask of either twin, besides FatDrive's reads.
    static constexpr bool kIsFat32 = false;
    uint32_t EntryStartCluster(const uint8_t* entry) const;
    bool IsEndOfChainValue(uint32_t cluster) const { return cluster >= endOfChain; }
    bool ChainTestsDisabled() const { return false; }
};

// The steps of a scan of this kind, in the order RunScan (scan/VolumeScan.h) takes them: each
// reads the volume and fills the scan.
void SearchFreeSpace(FatVolume& volume,
                     ScanState& scan);  // the complete scan's first half, before the walk
int ScanDirectory(FatVolume& volume, ScanState& scan, int parentIndex, int depth);
void PruneEntries(FatVolume& volume, ScanState& scan);
int CompleteScan(FatVolume& volume, ScanState& scan);  // after the walk: the lost directories
// Where a carved file's record says its data lies, as recovery reads it; `oneRun` when its
// clusters follow each other (CompleteScan's carving, scan/CarveStage.h).
void CarvedRecordLayout(FatVolume& volume, FoundEntry& record, bool oneRun);
// Scans the opened volume as `request` asks and returns what the scan found.
std::unique_ptr<ScanState> Scan(FatVolume& volume, const ScanRequest& request, const Seams& seams);
// The volume's fields for `varnel info`, in a fixed order.
InfoFields VolumeFields(FatVolume& volume);
