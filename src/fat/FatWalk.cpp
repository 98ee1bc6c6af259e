#include "scan/DirectoryWalk.h"

#include "fat/Fat32Volume.h"
#include "fat/FatVolume.h"

int FatVolume::ScanDirectory(int parentIndex, int depth) {
    return WalkDirectory(*this, parentIndex, depth);
}

int Fat32Volume::ScanDirectory(int parentIndex, int depth) {
    return WalkDirectory(*this, parentIndex, depth);
}

bool FatVolume::ConflictsWithAncestors(uint32_t cluster, int dirIndex) {
    return WalkConflictsWithAncestors(*this, cluster, dirIndex);
}

bool Fat32Volume::ConflictsWithAncestors(uint32_t cluster, int dirIndex) {
    return WalkConflictsWithAncestors(*this, cluster, dirIndex);
}

void FatVolume::PruneEntries() {
    PruneEntryList(*this);
}

void Fat32Volume::PruneEntries() {
    PruneEntryList(*this);
}
