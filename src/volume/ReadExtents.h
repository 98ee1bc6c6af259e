#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The byte ranges of a source that were asked for, merged where they touch: what a scan read
// of a card, for a ddrescue domain mapfile that rescues those bytes first. A listing asks for
// tens of thousands of scattered ranges, so they are kept as they come (a range that continues
// the last one extends it) and sorted and merged only now and then and when they are asked for:
// a few bytes and no allocation per read.
class ReadExtents {
  public:
    using Range = std::pair<uint64_t, uint64_t>;  // from the first byte to one past the last

    void Add(uint64_t offset, uint64_t size);
    void Add(const ReadExtents& other);
    // The ranges in ascending order, none touching another.
    const std::vector<Range>& Ranges() const;

  private:
    void Merge() const;

    mutable std::vector<Range> ranges_;
    mutable size_t merged_ = 0;  // how many of ranges_, from the first, are sorted and merged
};
