#pragma once

#include <memory>

#include "scan/BlankEntry.h"
#include "scan/DirectoryWalk.h"
#include "scan/EntryPaths.h"
#include "scan/FirstLetterGuess.h"
#include "scan/LostFolderName.h"
#include "scan/RatingPass.h"
#include "scan/ScanState.h"
#include "volume/RawDisk.h"

// The order of a scan once a volume's geometry and allocation data are in hand, the same on
// every kind of volume: the free-space search first (its finds tell the walk what it may read
// whole), the walk from the root, the lost directories, the first letters of 8.3 names that
// the whole card tells, then the ratings that need the whole entry list.
template <class Volume>
void ScanVolume(Volume& v, ScanState& s) {
    if (s.request.completeScan) SearchFreeSpace(v, s);
    RunStandardScan(v, s);
    CompleteScan(v, s);
    NameLostTopFolders(s.entries);
    if constexpr (Volume::kHasShortNames) GuessFirstLetters(s.entries, s.nameEvidence);
    s.nameEvidence = {};
    RefineRatings(v, s);
}

// ScanVolume on an opened volume, which is unlocked after it, also when the scan throws.
template <class Volume>
void ScanOpenedVolume(Volume& v, ScanState& s) {
    struct Unlocked {
        Volume& v;
        ~Unlocked() {
            v.opened = false;
            v.Unlock();
        }
    } unlocked{v};
    ScanVolume(v, s);
}

// Scans a volume as `request` asks, showing and asking through `seams`, and returns what the
// scan found, with the structure of its list worked out once for those who read it. A volume
// that could not be opened gives the list of a drive that holds nothing. Each kind offers this
// as its Scan, instantiated in its own wing beside its specialisations.
template <class Volume>
std::unique_ptr<ScanState> RunScan(Volume& v, const ScanRequest& request, const Seams& seams) {
    auto state = std::make_unique<ScanState>(request, seams);
    if (v.opened)
        ScanOpenedVolume(v, *state);
    else
        StoreEarlyExitRecords(*state);
    state->parents = AllFoundParents(state->entries);
    state->sections = SectionsOf(state->entries);
    return state;
}
