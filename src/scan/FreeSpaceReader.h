#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "scan/ClusterSource.h"
#include "scan/SearchProgress.h"
#include "seams/Seams.h"
#include "volume/FreeClusterBitmap.h"
#include "volume/ReadBuffer.h"

// How the complete scan reads the free space, whatever the kind of volume: the runs of free
// clusters in large sequential requests around the sector cache (what is searched is read once
// and pushes nothing else out of the cache), and every cluster counted by the search's windows,
// whose Cancel ends the reading. The kernel's read-ahead keeps the disk busy while a span is
// judged, which costs next to nothing; asking for the next span ahead (posix_fadvise) made the
// search slower, on images and on block devices. A volume supplies ReadClustersDirect.

// Several MiB a request: a card reads at its sequential speed only in large requests.
inline constexpr uint32_t SEARCH_READ_BYTES = 4 * 1024 * 1024;

// The free space as spans read in order. The search takes them one by one; a file being
// carved from a cluster of the current span reads the clusters after it through the same
// spans (ReadClusters), which reads the next ones early and keeps them for the search: the
// free space is read once, also where files lie. Up to kAheadSpans spans are kept ahead; what
// lies farther (a large file whose walk skips ahead) is read from the volume.
template <class Volume>
class FreeSpaceStream : public ClusterSource {
  public:
    struct Span {
        uint32_t start = 0;
        uint32_t count = 0;
        ReadBuffer buffer;
        std::vector<bool> unreadable;  // by cluster; empty when the span read whole

        bool Readable(uint32_t k) const { return unreadable.empty() || !unreadable[k]; }
    };

    FreeSpaceStream(Volume& v, const FreeClusterBitmap& free)
        : v_(v),
          free_(free),
          perRead_(std::max<uint32_t>(
              1, SEARCH_READ_BYTES / std::max<uint32_t>(v.bytesPerCluster, 1))) {}

    // The next span for the search, nullptr after the last. The previous one is let go.
    const Span* Next() {
        if (taken_ && !spans_.empty()) {
            spare_.push_back(std::move(spans_.front().buffer));
            spans_.pop_front();
        }
        taken_ = true;
        if (spans_.empty() && !Pull()) return nullptr;
        return &spans_.front();
    }

    bool ReadClusters(uint32_t first, uint32_t count, uint8_t* out) override {
        const size_t bytes = v_.bytesPerCluster;
        for (uint32_t done = 0; done < count;) {
            const uint32_t c = first + done;
            const Span* span = Holding(c);
            if (span == nullptr) return v_.ReadClustersDirect(c, count - done, out + done * bytes);
            const uint32_t k = c - span->start;
            const uint32_t n = std::min(count - done, span->count - k);
            for (uint32_t i = 0; i < n; ++i)
                if (!span->Readable(k + i)) return false;
            std::memcpy(out + done * bytes, span->buffer.data() + k * bytes, n * bytes);
            done += n;
        }
        return true;
    }

  private:
    static constexpr size_t kAheadSpans = 16;

    // The span that holds `cluster`, reading the next ones while it lies ahead of them and
    // within reach; nullptr when it lies before the search or out of reach.
    const Span* Holding(uint32_t cluster) {
        for (;;) {
            for (const Span& s : spans_)
                if (cluster >= s.start && cluster - s.start < s.count) return &s;
            if (spans_.empty() || cluster < spans_.back().start + spans_.back().count ||
                spans_.size() >= kAheadSpans || !Pull())
                return nullptr;
        }
    }

    // Reads the next run of free clusters onto the back; false after the last. A bad sector
    // spoils only its own cluster.
    bool Pull() {
        if (v_.bytesPerCluster == 0) return false;
        const FreeClusterRun run = free_.NextFreeRun(next_, perRead_);
        if (run.count == 0) return false;
        next_ = run.start + run.count;
        Span span;
        span.start = run.start;
        span.count = run.count;
        if (!spare_.empty()) {
            span.buffer = std::move(spare_.back());
            spare_.pop_back();
        } else {
            span.buffer = ReadBuffer(static_cast<size_t>(perRead_) * v_.bytesPerCluster);
        }
        if (!v_.ReadClustersDirect(run.start, run.count, span.buffer.data())) {
            span.unreadable.assign(run.count, false);
            for (uint32_t k = 0; k < run.count; ++k)
                span.unreadable[k] = !v_.ReadClustersDirect(
                    run.start + k, 1,
                    span.buffer.data() + static_cast<size_t>(k) * v_.bytesPerCluster);
        }
        spans_.push_back(std::move(span));
        return true;
    }

    Volume& v_;
    const FreeClusterBitmap& free_;
    const uint32_t perRead_;
    uint32_t next_ = 2;
    bool taken_ = false;
    std::deque<Span> spans_;  // the search's current span first
    std::vector<ReadBuffer> spare_;
};

// Hands every free cluster that can be read to `judge(cluster, bytes, source)`, in ascending
// order; `source` reads the clusters after it from the same spans. False when the user
// cancelled.
template <class Volume, class Judge>
bool ReadFreeSpace(Volume& v, const Seams& seams, const FreeClusterBitmap& free, Judge judge) {
    SearchProgress progress(*seams.dialogs, *seams.clock, free.FreeCount());
    FreeSpaceStream<Volume> stream(v, free);
    bool cancelled = false;
    while (const auto* span = !cancelled ? stream.Next() : nullptr) {
        for (uint32_t k = 0; k < span->count; ++k) {
            if (!progress.Examined()) {
                cancelled = true;
                break;
            }
            if (!span->Readable(k)) continue;
            judge(span->start + k, span->buffer.data() + static_cast<size_t>(k) * v.bytesPerCluster,
                  stream);
        }
    }
    progress.Close();
    return !cancelled;
}
