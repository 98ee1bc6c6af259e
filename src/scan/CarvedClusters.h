#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "carve/CarveBytes.h"
#include "scan/ClusterOwners.h"
#include "scan/ClusterSource.h"
#include "volume/FreeClusterBitmap.h"

// The clusters a carved file is read from, as recovery reads a file without a chain: its
// first cluster and the free clusters after it, stepping over those in use and those that
// another found file owns (that data is not its own; the record is then given these clusters
// as its pieces). Clusters are looked up as far as the structure walk asks, no farther. A file
// found through an entry is read over its own clusters when `own` names its owner. The bytes
// come from `source` when one is given (the search's spans), else from the volume.
template <class Volume>
class CarvedClusters : public CarveBytes {
  public:
    struct Extent {
        uint32_t first;
        uint32_t count;
    };

    CarvedClusters(Volume& v, const FreeClusterBitmap& free, const ClusterOwners& owners,
                   uint32_t start, uint64_t maxBytes, int own = ClusterOwners::kNobody,
                   ClusterSource* source = nullptr)
        : v_(v),
          source_(source),
          free_(free),
          owners_(owners),
          own_(own),
          clusterBytes_(v.bytesPerCluster),
          maxClusters_(clusterBytes_ == 0 ? 0 : maxBytes / clusterBytes_) {
        if (clusterBytes_ != 0 && free.IsFree(start) && Open(start)) {
            extents_.push_back({start, 1});
            covered_ = 1;
            next_ = uint64_t{start} + 1;
            ended_ = false;
        }
    }

    bool Read(uint64_t offset, size_t length, uint8_t* out) override {
        if (length == 0) return true;
        if (Reachable(offset + length) != offset + length) return false;
        for (uint64_t at = offset; at < offset + length;) {
            const uint64_t within = at % clusterBytes_;
            const Extent* x = nullptr;
            uint64_t inExtent = at / clusterBytes_;
            for (const Extent& e : extents_) {
                if (inExtent < e.count) {
                    x = &e;
                    break;
                }
                inExtent -= e.count;
            }
            const uint64_t wanted = offset + length - at;
            const uint32_t first = x->first + static_cast<uint32_t>(inExtent);
            // Whole clusters go straight where they are wanted; a cluster only part of which
            // is wanted goes through the buffer.
            if (within == 0 && wanted >= clusterBytes_) {
                const auto n = static_cast<uint32_t>(
                    std::min<uint64_t>(x->count - inExtent, wanted / clusterBytes_));
                if (!ReadClusters(first, n, out + (at - offset))) return false;
                at += n * clusterBytes_;
                continue;
            }
            buffer_.resize(static_cast<size_t>(clusterBytes_));
            if (!ReadClusters(first, 1, buffer_.data())) return false;
            const uint64_t take = std::min<uint64_t>(wanted, clusterBytes_ - within);
            std::copy_n(buffer_.data() + within, take, out + (at - offset));
            at += take;
        }
        return true;
    }

    uint64_t Reachable(uint64_t upTo) override {
        const uint64_t need = std::min<uint64_t>(
            (upTo + clusterBytes_ - 1) / std::max<uint64_t>(clusterBytes_, 1), maxClusters_);
        while (covered_ < need && !ended_) Extend(need - covered_);
        return std::min<uint64_t>(upTo, covered_ * clusterBytes_);
    }

    // Whether the file's first `bytes` bytes step over clusters another found file owns.
    bool StepsOverOwned(uint64_t bytes) const {
        const std::vector<Extent> used = ExtentsFor(bytes);
        for (size_t k = 1; k < used.size(); ++k)
            for (uint64_t c = uint64_t{used[k - 1].first} + used[k - 1].count; c < used[k].first;
                 c = owners_.RunEnd(c))
                if (free_.IsFree(static_cast<uint32_t>(c)) && !Open(static_cast<uint32_t>(c)))
                    return true;
        return false;
    }

    // One past the last cluster looked at so far: what the walk's outcome depends on lies in
    // [start, LookedUpTo()).
    uint64_t LookedUpTo() const { return next_; }

    // The runs of clusters that hold the file's first `bytes` bytes.
    std::vector<Extent> ExtentsFor(uint64_t bytes) const {
        uint64_t left = (bytes + clusterBytes_ - 1) / std::max<uint64_t>(clusterBytes_, 1);
        std::vector<Extent> used;
        for (const Extent& e : extents_) {
            if (left == 0) break;
            const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(e.count, left));
            used.push_back({e.first, take});
            left -= take;
        }
        return used;
    }

  private:
    bool ReadClusters(uint32_t first, uint32_t count, uint8_t* out) {
        return source_ != nullptr ? source_->ReadClusters(first, count, out)
                                  : v_.ReadClustersDirect(first, count, out);
    }

    // Whether the file may take `cluster`: no one else claims it.
    bool Open(uint32_t cluster) const {
        const int owner = owners_.OwnerOf(cluster);
        return owner == ClusterOwners::kNobody || owner == own_;
    }

    // The next free clusters after the last one looked at, at most `want`, up to the next one
    // another file owns; those it owns are stepped over.
    void Extend(uint64_t want) {
        for (;;) {
            if (next_ >= free_.Size()) {
                ended_ = true;
                return;
            }
            const FreeClusterRun run =
                free_.NextFreeRun(static_cast<uint32_t>(next_),
                                  static_cast<uint32_t>(std::min<uint64_t>(want, UINT32_MAX)));
            if (run.count == 0) {
                ended_ = true;
                return;
            }
            const uint64_t end = uint64_t{run.start} + run.count;
            uint64_t first = run.start;
            while (first < end && !Open(static_cast<uint32_t>(first)))
                first = std::min(owners_.RunEnd(first), end);
            uint64_t stop = first;
            while (stop < end && Open(static_cast<uint32_t>(stop))) ++stop;
            next_ = stop;
            if (stop == first) continue;
            const Extent& last = extents_.back();
            if (first == uint64_t{last.first} + last.count)
                extents_.back().count += static_cast<uint32_t>(stop - first);
            else
                extents_.push_back(
                    {static_cast<uint32_t>(first), static_cast<uint32_t>(stop - first)});
            covered_ += stop - first;
            return;
        }
    }

    Volume& v_;
    ClusterSource* source_;
    const FreeClusterBitmap& free_;
    const ClusterOwners& owners_;
    int own_;  // the owner whose clusters the file may take as its own
    uint64_t clusterBytes_;
    uint64_t maxClusters_;
    std::vector<Extent> extents_;
    uint64_t covered_ = 0;
    uint64_t next_ = 0;  // the first cluster not looked at yet
    bool ended_ = true;
    std::vector<uint8_t> buffer_;
};
