#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "carve/CarveSignatures.h"
#include "carve/CarvedContent.h"
#include "carve/CarvedFile.h"
#include "scan/DirectoryCluster.h"
#include "scan/FoundEntry.h"
#include "scan/FoundPieces.h"
#include "scan/OldGeometry.h"
#include "volume/FreeClusterBitmap.h"

// A free cluster that begins like a file of a format the carving walks. Its structure was
// walked while the search read it (CarveAhead.h), over the free clusters after it as if no
// found file owned any: `lookedUpTo` is one past the last cluster that walk looked at, and
// the carving takes the outcome as it is when no found file owns a cluster before it.
struct CarveStart {
    uint32_t cluster;
    CarveFormat format;
    bool walked = false;
    CarvedFile file;
    std::vector<ClusterPiece> pieces;  // the clusters holding the file
    CarvedContent content;
    uint64_t lookedUpTo = 0;
};

// What the complete scan learns about the free space before the walk runs, and what the walk
// leaves for the complete scan: held by a volume from the search to the end of its scan.
struct CompleteScanState {
    struct FoundCluster {
        uint32_t cluster;
        DirectoryClusterShape shape;
    };
    // The name a directory entry gave a subdirectory, and the directory that holds the entry.
    struct SubdirectoryName {
        std::string name;
        uint32_t holder;
    };

    // A live directory the walk stored, with its parent's first cluster (0 for the root).
    struct LiveDirectory {
        FoundEntry record;
        uint32_t parent;
    };

    bool active = false;  // the search ran: the walk reads continuations and keeps names
    // The clusters the search read as free: the volume's bitmap, or `ownFreeClusters` where
    // the search built one.
    const FreeClusterBitmap* freeClusters = nullptr;
    FreeClusterBitmap ownFreeClusters;
    std::vector<CarveStart> carveStarts;          // ascending
    std::vector<FoundCluster> directoryClusters;  // free clusters that read as directories
    // Free clusters that begin a directory whose "." names another cluster (FAT).
    std::vector<ForeignDirectoryStart> foreignDirectories;
    // First cluster of a directory -> the clusters it goes on in, in order.
    std::unordered_map<uint32_t, std::vector<uint32_t>> continuations;
    std::unordered_map<uint32_t, uint32_t> continuedFrom;  // later cluster -> first cluster
    std::unordered_map<uint32_t, SubdirectoryName> subdirectoryNames;  // by start cluster
    std::unordered_map<uint32_t, LiveDirectory> liveDirectories;       // by start cluster
    // exFAT: the first clusters of the directories found, in the order they are read after the
    // walk (those another one's entry names last).
    std::vector<uint32_t> directoryHeads;

    const std::vector<uint32_t>* ContinuationOf(uint32_t first) const {
        const auto it = continuations.find(first);
        return it == continuations.end() ? nullptr : &it->second;
    }
};
