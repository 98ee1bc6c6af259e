#pragma once

#include <cstdint>
#include <vector>

// The allocation bitmap of an exFAT volume: one bit per cluster of the heap, bit 0 of byte 0
// for cluster 2. On exFAT the bitmap, not the FAT, says which clusters are in use; a delete
// clears the bits of the file's clusters.
class ExfatAllocationBitmap {
  public:
    // `bytes` as read from the volume, at least (clusterCount + 7) / 8 of them.
    void Assign(std::vector<uint8_t> bytes, uint32_t clusterCount);

    // Clusters outside the heap count as allocated: nothing may be recovered from them.
    bool IsAllocated(uint64_t cluster) const;
    bool IsFree(uint64_t cluster) const { return !IsAllocated(cluster); }
    uint32_t FreeCount() const;
    bool IsLoaded() const { return clusterCount_ != 0; }

  private:
    std::vector<uint8_t> bits_;
    uint32_t clusterCount_ = 0;
};
