#pragma once

#include <cstdint>
#include <vector>

class ExfatVolume;
struct FoundEntry;

// Runs of consecutive clusters, in file order.
struct ClusterExtent {
    uint32_t first = 0;
    uint32_t count = 0;
};

// Where the data of a deleted exFAT file lies, as far as the volume still tells.
struct ExfatClusterPlan {
    std::vector<ClusterExtent> extents;
    uint64_t clusters = 0;
    bool exact = false;  // the entry's own run (no FAT chain), its FAT chain checked, or its pieces
    bool allFree = false;   // every planned cluster is free in the allocation bitmap
    bool complete = false;  // as many clusters as the data length needs
};

// The clusters a file of `dataLength` bytes needs.
uint64_t ExfatClustersFor(const ExfatVolume& v, uint64_t dataLength);

// The plan the entry itself names, or nothing (false) when it does not hold: without a FAT
// chain the run first .. first + n - 1 inside the heap; with one, a chain of exactly n
// clusters, every one free in the bitmap, none twice, ending in the end-of-chain mark.
bool PlanExactClusters(ExfatVolume& v, uint32_t first, uint64_t dataLength, bool noFatChain,
                       ExfatClusterPlan& plan);

// The start cluster and the free clusters after it, ascending, wrapping once to the start of
// the heap: what is left when a deleted file's chain is gone. Incomplete when the free
// clusters run out first.
ExfatClusterPlan PlanFreeClustersFrom(ExfatVolume& v, uint32_t first, uint64_t dataLength);

// The plan recovery follows: the exact one when it holds, else the free clusters from the
// start cluster.
ExfatClusterPlan PlanExfatRecovery(ExfatVolume& v, uint32_t first, uint64_t dataLength,
                                   bool noFatChain);

// What the stream extension a found file keeps says about its data.
struct ExfatStreamFacts {
    bool noFatChain = false;
    uint64_t dataLength = 0;       // at least the record's size: what the plan is made for
    uint64_t validDataLength = 0;  // at most the record's size: the bytes past it are zeros
};
ExfatStreamFacts ExfatStreamFactsOf(const FoundEntry& entry);

// The plan recovery follows for a found file: the pieces it was given, when it was.
ExfatClusterPlan PlanEntryRecovery(ExfatVolume& v, const FoundEntry& entry);
