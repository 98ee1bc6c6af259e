/*
 * Gives both FAT kinds their walk and prune steps by forwarding to shared code; pruning needs only
 * the scan, so its volume parameter stays unnamed.
 */
#include "scan/DirectoryWalk.h"

#include "fat/Fat32Volume.h"
#include "fat/FatVolume.h"

int ScanDirectory(FatVolume& volume, ScanState& scan, int parentIndex, int depth) {
    return WalkDirectory(volume, scan, parentIndex, depth);
}

int ScanDirectory(Fat32Volume& volume, ScanState& scan, int parentIndex, int depth) {
    return WalkDirectory(volume, scan, parentIndex, depth);
}

void PruneEntries(FatVolume&, ScanState& scan) {
    PruneEntryList(scan);
}

void PruneEntries(Fat32Volume&, ScanState& scan) {
    PruneEntryList(scan);
}
