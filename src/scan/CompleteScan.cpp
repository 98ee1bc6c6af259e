#include "scan/CompleteScanState.h"
#include "scan/FreeSpaceSearch.h"
#include "scan/LostDirectories.h"
#include "volume/Fat32Volume.h"
#include "volume/FatVolume.h"

// The complete scan finds the directories that the walk cannot reach any more. Before the
// walk it reads the free space and keeps the clusters that read as directory clusters, with
// the later clusters of each directory; the walk then reads deleted directories whole; after
// it, the directory clusters it did not read become lost directories, put back in their
// places. Without the option only the end record is appended.

namespace {

template <class Volume>
void AppendEndRecord(Volume& v, const char* name) {
    v.currentEntry = v.blankEntry;
    v.currentEntry.level = LEVEL_SCAN_END;
    v.entries.SetName(v.currentEntry, name);
    v.entries.Add(v.currentEntry);
    ++v.foundCount;
}

template <class Volume>
void SearchFreeSpaceOf(Volume& v) {
    v.completeScanState = std::make_unique<CompleteScanState>();
    v.completeScanState->active = true;
    FreeSpaceSearch<Volume>(v, *v.completeScanState).Run();
}

template <class Volume>
int FinishCompleteScan(Volume& v) {
    if (!v.completeScanRequested || !v.completeScanState) {
        AppendEndRecord(v, "scan2 d");
        return 1;
    }
    LostDirectories<Volume>(v, *v.completeScanState).Run();
    AppendEndRecord(v, "scan2 dummy");
    v.completeScanState.reset();
    std::unordered_set<uint32_t>().swap(v.walkedDirectories);
    return 1;
}

}  // namespace

void FatVolume::SearchFreeSpace() {
    SearchFreeSpaceOf(*this);
}

void Fat32Volume::SearchFreeSpace() {
    SearchFreeSpaceOf(*this);
}

int FatVolume::CompleteScan() {
    return FinishCompleteScan(*this);
}

int Fat32Volume::CompleteScan() {
    return FinishCompleteScan(*this);
}
