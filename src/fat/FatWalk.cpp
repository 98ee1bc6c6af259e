#include "scan/DirectoryWalk.h"

#include "fat/Fat32Volume.h"
#include "fat/FatVolume.h"

int ScanDirectory(FatVolume& volume, int parentIndex, int depth) {
    return WalkDirectory(volume, parentIndex, depth);
}

int ScanDirectory(Fat32Volume& volume, int parentIndex, int depth) {
    return WalkDirectory(volume, parentIndex, depth);
}

void PruneEntries(FatVolume& volume) {
    PruneEntryList(volume);
}

void PruneEntries(Fat32Volume& volume) {
    PruneEntryList(volume);
}
