#include "volume/ReadExtents.h"

#include <algorithm>
#include <iterator>

void ReadExtents::Add(uint64_t offset, uint64_t size) {
    if (size == 0) return;
    uint64_t start = offset;
    uint64_t end = offset + size;
    auto it = ranges_.upper_bound(start);
    if (it != ranges_.begin() && std::prev(it)->second >= start) --it;
    while (it != ranges_.end() && it->first <= end) {
        start = std::min(start, it->first);
        end = std::max(end, it->second);
        it = ranges_.erase(it);
    }
    ranges_.emplace(start, end);
}

void ReadExtents::Add(const ReadExtents& other) {
    for (const auto& [start, end] : other.ranges_) Add(start, end - start);
}
