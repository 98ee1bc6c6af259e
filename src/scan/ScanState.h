#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "scan/CompleteScanState.h"
#include "scan/FoundEntry.h"
#include "scan/FoundEntryArray.h"
#include "scan/NameEvidence.h"
#include "scan/PendingContentChecks.h"
#include "scan/ScanRequest.h"
#include "scan/ScanSections.h"
#include "scan/UnreadableDirectories.h"
#include "scan/WalkProgress.h"
#include "seams/Seams.h"

// What a scan keeps, the same for every kind of volume: what it was asked for, the entry list
// it builds, the walk's and the complete scan's state, and what they left to be told.
struct ScanState {
    ScanState() = default;
    ScanState(const ScanRequest& scanRequest, const Seams& scanSeams)
        : request(scanRequest), seams(scanSeams) {}

    ScanRequest request;
    Seams seams;

    // The entry list and the walk's state.
    FoundEntryArray entries;
    FoundEntry blankEntry{};
    FoundEntry currentEntry{};
    int32_t foundCount = 0;
    int32_t foundInDir = 0;
    uint32_t rootDirCount = 0;
    uint32_t deletedFileCount = 0;
    WalkProgress walkProgress;                       // its window, and whether the user stopped it
    std::unordered_set<uint32_t> walkedDirectories;  // clusters the walk read as directories
    std::unique_ptr<CompleteScanState> completeScanState;  // from the search to the scan's end
    NameEvidence nameEvidence;  // what the walk saw of the names: emptied once letters are guessed

    // The list's structure once the scan is done: each record's directory (AllFoundParents: 0
    // for the root's) and the list's sections. Records that change kind later keep their place.
    std::vector<int> parents;
    std::vector<ScanSection> sections;

    // What the scan left to be told.
    int32_t rootFailed = 0;                                  // the root directory could not be read
    std::vector<UnreadableDirectory> unreadableDirectories;  // in the order the walk met them
    int32_t depthLimitReached = 0;  // the walk left directories below its depth limit unread
    int32_t standardScanDone = 0;
    bool searchStopped = false;  // the user stopped the complete scan's search of free space
    // What the rating pass left to be run after the list is shown, when the request asked so;
    // null once it ran.
    std::unique_ptr<PendingContentChecks> pendingContentChecks;
};

// Runs what is left of the scan's content checks to their end: before anything that reads
// the ratings as final (a recovery, which leaves lost files out).
void FinishContentChecks(ScanState& s);
