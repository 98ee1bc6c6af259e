#pragma once

#include <cstdint>
#include <map>

// The byte ranges of a source that were asked for, merged where they touch: what a scan read
// of a card, for a ddrescue domain mapfile that rescues those bytes first.
class ReadExtents {
  public:
    void Add(uint64_t offset, uint64_t size);
    void Add(const ReadExtents& other);
    // From the first byte of each range to one past its last, in ascending order.
    const std::map<uint64_t, uint64_t>& Ranges() const { return ranges_; }

  private:
    std::map<uint64_t, uint64_t> ranges_;
};
