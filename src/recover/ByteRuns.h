// Where a file's bytes lie in its volume, as runs of bytes rather than clusters.
#pragma once

#include <cstdint>
#include <vector>

#include "recover/RecoverEngineImpl.h"

// Where one piece of a file lies: `fileOffset` bytes into the file, `volumeOffset` bytes into
// the volume, `length` bytes long. fiwalk's fs_offset; img_offset adds the volume's offset in
// the source.
struct ByteRun {
    uint64_t fileOffset = 0;
    uint64_t volumeOffset = 0;
    uint64_t length = 0;
};

// Where the clusters of a volume lie: cluster 2 is the first of the data region (the cluster
// heap on exFAT).
struct ClusterGeometry {
    uint32_t bytesPerSector = 0;
    uint32_t bytesPerCluster = 0;
    uint64_t firstDataSector = 0;
};

// The byte runs of a file of `size` bytes read from `clusters` in order; the last run ends
// with the file, and runs that do not reach its size leave the rest out.
std::vector<ByteRun> ByteRunsOf(const std::vector<ClusterRun>& clusters, uint64_t size,
                                const ClusterGeometry& geometry);
