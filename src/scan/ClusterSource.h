#pragma once

#include <cstdint>

// Where the clusters of a file being carved are read from: the volume itself, or the spans of
// free space that the complete scan's search holds in memory while it runs.
class ClusterSource {
  public:
    virtual ~ClusterSource() = default;
    // Clusters [first, first + count) into `out`; false where a sector cannot be read.
    virtual bool ReadClusters(uint32_t first, uint32_t count, uint8_t* out) = 0;
};
