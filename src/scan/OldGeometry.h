#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Where a FAT volume's clusters lie: the byte at which cluster 2 begins and a cluster's size.
// A card formatted again with another cluster size keeps the old directories in its free
// space, but their entries count clusters of the geometry that wrote them.
struct DataAreaGeometry {
    uint64_t clusterTwoByte = 0;
    uint32_t bytesPerCluster = 0;

    bool operator==(const DataAreaGeometry&) const = default;
    uint64_t ByteOf(uint32_t cluster) const {
        return clusterTwoByte + uint64_t{cluster - 2} * bytesPerCluster;
    }
};

// The first cluster of a directory found where its "." says another cluster lies: the byte it
// begins at, and the clusters "." and ".." name.
struct ForeignDirectoryStart {
    uint64_t byte = 0;
    uint32_t self = 0;
    uint32_t parent = 0;

    bool FitsIn(const DataAreaGeometry& g) const { return self >= 2 && g.ByteOf(self) == byte; }
};

// The geometry that wrote these directories: two of them give a cluster size (the distance
// between them over the difference of their numbers) and the start of the data area. The one
// most of them agree on is taken when at least two do and no more than a third of them
// contradict it; nothing when they do not agree, or agree on `now`.
std::optional<DataAreaGeometry> InferOldGeometry(std::vector<ForeignDirectoryStart> starts,
                                                 const DataAreaGeometry& now);
