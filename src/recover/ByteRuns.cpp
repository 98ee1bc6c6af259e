/*
 * Turns cluster runs into byte runs, advancing through the file until its size is covered.
 */
#include "recover/ByteRuns.h"

#include <algorithm>

std::vector<ByteRun> ByteRunsOf(const std::vector<ClusterRun>& clusters, uint64_t size,
                                const ClusterGeometry& geometry) {
    std::vector<ByteRun> runs;
    const uint64_t clusterBytes = geometry.bytesPerCluster;
    if (clusterBytes == 0 || geometry.bytesPerSector == 0) return runs;
    uint64_t fileOffset = 0;
    for (const ClusterRun& run : clusters) {
        // Clusters below 2 hold no data, and the subtraction below would wrap.
        if (fileOffset >= size || run.first < 2) break;
        // With 512-byte sectors, 4096-byte clusters and data from sector 100, cluster 5 lies at
        // 51200 + 3 * 4096 = 63488.
        const uint64_t volumeOffset = geometry.firstDataSector * geometry.bytesPerSector +
                                      uint64_t{run.first - 2} * clusterBytes;
        const uint64_t length =
            std::min<uint64_t>(uint64_t{run.count} * clusterBytes, size - fileOffset);
        runs.push_back({fileOffset, volumeOffset, length});
        fileOffset += length;
    }
    return runs;
}
