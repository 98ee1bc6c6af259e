#pragma once

#include "scan/DirectoryWalk.h"
#include "scan/RatingPass.h"

// The order of a scan once a volume's geometry and allocation data are in hand, the same on
// every kind of volume: the free-space search first (its finds tell the walk what it may read
// whole), the walk from the root, the lost directories, then the ratings that need the whole
// entry list.
template <class Volume>
void ScanVolume(Volume& v) {
    if (v.request.completeScan) v.SearchFreeSpace();
    RunStandardScan(v);
    v.CompleteScan();
    RefineRatings(v);
}
