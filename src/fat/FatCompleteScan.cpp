#include "fat/Fat32Volume.h"
#include "fat/FatVolume.h"
#include "scan/BlankEntry.h"
#include "scan/CarveStage.h"
#include "scan/CompleteScanState.h"
#include "scan/FreeSpaceSearch.h"
#include "scan/LostDirectories.h"
#include "scan/OldGeometryTree.h"
#include "volume/RawDisk.h"

// The complete scan finds the directories that the walk cannot reach any more. Before the
// walk it reads the free space and keeps the clusters that read as directory clusters, with
// the later clusters of each directory; the walk then reads deleted directories whole; after
// it, the directory clusters it did not read become lost directories, put back in their
// places, and those a former format wrote under another cluster size are read under theirs. Without
// the option, or after a walk the user stopped, only the end record is appended.

namespace {

template <class Volume>
void SearchFreeSpaceOf(Volume& v, ScanState& s) {
    s.completeScanState = std::make_unique<CompleteScanState>();
    s.completeScanState->active = true;
    s.searchStopped = !FreeSpaceSearch<Volume>(v, s.seams, *s.completeScanState).Run();
}

template <class Volume>
bool ReadClustersDirectOf(Volume& v, uint32_t first, uint32_t count, uint8_t* out) {
    const uint64_t sectors = uint64_t{count} * v.sectorsPerCluster;
    const uint64_t sector = uint64_t{first - 2} * v.sectorsPerCluster + v.firstDataSector;
    if (sector + sectors > 0xFFFFFFFF) return false;
    return v.ReadContentSectors(static_cast<uint32_t>(sector), static_cast<uint32_t>(sectors),
                                out) == 0;
}

template <class Volume>
int FinishCompleteScan(Volume& v, ScanState& s) {
    if (s.request.completeScan && s.completeScanState) {
        // The user stopped the walk: the lost directories are not read either, nor is anything
        // carved, since what the walk did not reach could be found twice.
        if (!s.walkProgress.Stopped()) {
            OldGeometryTree<Volume> oldTree(v, s);
            oldTree.Prepare();
            LostDirectories<Volume>(v, s).Run();
            oldTree.Append();
        }
        AppendEndRecord(s, "scan2 dummy");
        if (!s.walkProgress.Stopped()) CarveStage<Volume>(v, s).Run();
        s.completeScanState.reset();
        std::unordered_set<uint32_t>().swap(s.walkedDirectories);
    } else {
        AppendEndRecord(s, "scan2 d");
    }
    // The scan rates nothing after this. What its ratings found free (a run per deleted file
    // between live ones) would otherwise stay beside the list until the volume goes.
    FreeClusterRuns().swap(v.freeRuns);
    return 1;
}

}  // namespace

void SearchFreeSpace(FatVolume& volume, ScanState& scan) {
    SearchFreeSpaceOf(volume, scan);
}

void SearchFreeSpace(Fat32Volume& volume, ScanState& scan) {
    SearchFreeSpaceOf(volume, scan);
}

bool FatVolume::ReadClustersDirect(uint32_t first, uint32_t count, uint8_t* out) {
    return ReadClustersDirectOf(*this, first, count, out);
}

bool Fat32Volume::ReadClustersDirect(uint32_t first, uint32_t count, uint8_t* out) {
    return ReadClustersDirectOf(*this, first, count, out);
}

// A carved file is read as a deleted one: from its start cluster on.
template <class Volume>
void CarvedRecordLayoutOf(Volume& v, FoundEntry& record) {
    record.firstSector = (record.startCluster - 2) * v.sectorsPerCluster + v.firstDataSector;
}

void CarvedRecordLayout(FatVolume& volume, FoundEntry& record, bool) {
    CarvedRecordLayoutOf(volume, record);
}

void CarvedRecordLayout(Fat32Volume& volume, FoundEntry& record, bool) {
    CarvedRecordLayoutOf(volume, record);
}

int CompleteScan(FatVolume& volume, ScanState& scan) {
    return FinishCompleteScan(volume, scan);
}

int CompleteScan(Fat32Volume& volume, ScanState& scan) {
    return FinishCompleteScan(volume, scan);
}
