#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "volume/ReadBuffer.h"

// The sectors of neighbouring small files read in one request, for a recovery that writes
// them one by one. A camera or a copy writes files back to back, so the files a recovery
// takes in turn mostly follow each other on the disk: asking the card once for a row of them
// costs one request where one per file cost many, and reads only their sectors (and the slack
// of a last cluster between two of them), nothing past the last. Files of a MiB and more are
// left to stream with read-ahead. Where a span fails to read, its files are read on their own,
// past read errors, as without it: the failure costs one request.
class ReadSpan {
  public:
    // Largest span read at once: what the span holds in memory.
    static constexpr uint64_t MAX_BYTES = 4 * 1024 * 1024;
    // A run this long streams with read-ahead on its own.
    static constexpr uint64_t SMALL_RUN_BYTES = 1024 * 1024;

    struct Run {
        uint64_t first = 0;  // the volume's sectors
        uint64_t count = 0;
    };

    // The runs the next reads will ask for, in any order, and the gap a span reads across
    // (shorter than a cluster: the slack of a file's last one); the span held so far stays
    // until a read needs another.
    void Expect(std::vector<Run> runs, uint64_t bytesPerSector, uint64_t gapSectors) {
        runs.erase(std::remove_if(runs.begin(), runs.end(),
                                  [&](const Run& r) {
                                      return r.count == 0 ||
                                             r.count * bytesPerSector >= SMALL_RUN_BYTES;
                                  }),
                   runs.end());
        std::sort(runs.begin(), runs.end(),
                  [](const Run& a, const Run& b) { return a.first < b.first; });
        expected_ = std::move(runs);
        bytesPerSector_ = bytesPerSector;
        gapSectors_ = gapSectors;
    }

    // Copies sectors first..first+count-1 into `out` when the span holds them, after reading
    // the span that begins with them where the expected runs make one longer than they are.
    // False when the caller is to read them itself.
    template <class Volume>
    bool Serve(Volume& volume, uint64_t first, uint32_t count, uint8_t* out) {
        if (!Holds(first, count) && !Fill(volume, first, count)) return false;
        std::memcpy(out, buffer_.data() + (first - heldFirst_) * bytesPerSector_,
                    size_t{count} * bytesPerSector_);
        return true;
    }

    uint64_t requests = 0;  // spans read

  private:
    bool Holds(uint64_t first, uint32_t count) const {
        return first >= heldFirst_ && first + count <= heldEnd_;
    }

    // The end of the span that begins at `first`: over the expected runs from the one holding
    // it, while each begins within the gap of the span so far and the span stays in bounds.
    uint64_t SpanEnd(uint64_t first) const {
        auto at = std::upper_bound(expected_.begin(), expected_.end(), first,
                                   [](uint64_t sector, const Run& r) { return sector < r.first; });
        if (at == expected_.begin()) return first;
        --at;
        if (first >= at->first + at->count) return first;
        const uint64_t maxSectors = MAX_BYTES / bytesPerSector_;
        uint64_t end = at->first + at->count;
        for (++at; at != expected_.end() && at->first < end + gapSectors_; ++at) {
            const uint64_t next = std::max(end, at->first + at->count);
            if (next - first > maxSectors) break;
            end = next;
        }
        return end;
    }

    template <class Volume>
    bool Fill(Volume& volume, uint64_t first, uint32_t count) {
        if (bytesPerSector_ == 0) return false;
        const uint64_t end = SpanEnd(first);
        // A span no longer than the read itself saves nothing: the caller reads it.
        if (end <= first + count || end - first > UINT32_MAX) return false;
        if (buffer_.data() == nullptr) buffer_ = ReadBuffer(MAX_BYTES);
        heldFirst_ = heldEnd_ = 0;
        ++requests;
        if (volume.ReadScatteredSectors(first, static_cast<uint32_t>(end - first),
                                        buffer_.data()) != 0) {
            expected_.erase(std::remove_if(expected_.begin(), expected_.end(),
                                           [&](const Run& r) {
                                               return r.first < end && r.first + r.count > first;
                                           }),
                            expected_.end());
            return false;
        }
        heldFirst_ = first;
        heldEnd_ = end;
        return true;
    }

    std::vector<Run> expected_;  // by first sector
    uint64_t bytesPerSector_ = 0;
    uint64_t gapSectors_ = 0;
    ReadBuffer buffer_;
    uint64_t heldFirst_ = 0;
    uint64_t heldEnd_ = 0;
};
