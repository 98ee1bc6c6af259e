#include "volume/ReadExtents.h"

#include <algorithm>

namespace {

// Ranges gathered since the last merge, beyond those merged then, before another merge: the
// vector stays within a few times what it holds merged.
constexpr size_t kUnmergedSlack = 4096;

}  // namespace

void ReadExtents::Add(uint64_t offset, uint64_t size) {
    if (size == 0) return;
    const uint64_t end = offset + size;
    if (!ranges_.empty() && ranges_.back().second == offset) {
        ranges_.back().second = end;
        return;
    }
    ranges_.emplace_back(offset, end);
    if (ranges_.size() > 2 * merged_ + kUnmergedSlack) Merge();
}

void ReadExtents::Add(const ReadExtents& other) {
    for (const auto& [start, end] : other.Ranges()) Add(start, end - start);
}

const std::vector<ReadExtents::Range>& ReadExtents::Ranges() const {
    if (merged_ != ranges_.size()) Merge();
    return ranges_;
}

void ReadExtents::Merge() const {
    std::sort(ranges_.begin(), ranges_.end());
    size_t kept = 0;
    for (const Range& range : ranges_) {
        if (kept > 0 && range.first <= ranges_[kept - 1].second) {
            ranges_[kept - 1].second = std::max(ranges_[kept - 1].second, range.second);
        } else {
            ranges_[kept++] = range;
        }
    }
    ranges_.resize(kept);
    merged_ = kept;
}
