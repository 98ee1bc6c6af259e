#include "exfat/ExfatBitmap.h"

#include <bit>

#include "volume/ExfatLayout.h"

void ExfatAllocationBitmap::Assign(std::vector<uint8_t> bytes, uint32_t clusterCount) {
    bits_ = std::move(bytes);
    clusterCount_ = bits_.size() * 8 >= clusterCount ? clusterCount : 0;
    if (clusterCount_ == 0) bits_.clear();
}

bool ExfatAllocationBitmap::IsAllocated(uint64_t cluster) const {
    if (cluster < EXFAT_FIRST_CLUSTER || cluster - EXFAT_FIRST_CLUSTER >= clusterCount_)
        return true;
    const uint64_t bit = cluster - EXFAT_FIRST_CLUSTER;
    return (bits_[bit / 8] >> (bit % 8)) & 1;
}

uint32_t ExfatAllocationBitmap::FreeCount() const {
    uint64_t used = 0;
    const uint32_t wholeBytes = clusterCount_ / 8;
    for (uint32_t i = 0; i < wholeBytes; ++i) used += std::popcount(bits_[i]);
    for (uint32_t bit = wholeBytes * 8; bit < clusterCount_; ++bit)
        used += (bits_[bit / 8] >> (bit % 8)) & 1;
    return clusterCount_ - static_cast<uint32_t>(used);
}
