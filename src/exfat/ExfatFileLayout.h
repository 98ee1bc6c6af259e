#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "exfat/ExfatClusterPlan.h"
#include "exfat/ExfatVolume.h"
#include "scan/ContentCheck.h"
#include "scan/FoundEntry.h"

// An exFAT file as recovery reads it: the run or the checked FAT chain its entry names, else
// the free clusters from its start (ExfatClusterPlan), with the bytes past the valid data
// length as zeros. A file whose own plan does not hold claims the clusters from its start on,
// one after another, as on FAT (unless it was given its pieces): the clusters that the free-cluster
// plan would take depend on what else is free, and finding them may run through the whole heap.
// No exFAT tree was written with smaller clusters that this one could read: every file begins
// at the start of its cluster.
template <>
inline uint64_t InClusterOffset(const ExfatVolume&, const FoundEntry&) {
    return 0;
}

template <>
class FileLayout<ExfatVolume> {
  public:
    FileLayout(ExfatVolume& v, const FoundEntry& e)
        : v_(v), entry_(e), facts_(ExfatStreamFactsOf(e)) {
        if (e.pieces.Given()) {
            plan_ = PlanEntryRecovery(v, e);
            exact_ = true;
        } else {
            exact_ =
                PlanExactClusters(v, e.startCluster, facts_.dataLength, facts_.noFatChain, plan_);
        }
    }

    template <class Add>
    void ForEachRun(Add add) const {
        if (exact_) {
            for (const ClusterExtent& x : plan_.extents)
                add(uint64_t{x.first}, uint64_t{x.first} + x.count);
            return;
        }
        const uint64_t n = ExfatClustersFor(v_, entry_.size);
        if (n == 0 || !v_.IsHeapCluster(entry_.startCluster)) return;
        add(uint64_t{entry_.startCluster},
            std::min<uint64_t>(entry_.startCluster + n, v_.clusterLimit));
    }

    bool Exact() const { return exact_; }

    // An exFAT file always begins at the start of its cluster.
    bool BeginsInsideCluster() const { return false; }

    bool Read(uint64_t offset, size_t length, std::vector<uint8_t>& bytes) {
        Plan();
        bytes.assign(length, 0);
        const uint64_t clusterBytes = v_.bytesPerCluster;
        uint64_t at = offset;
        const uint64_t end = offset + length;
        const uint64_t written = std::min(end, facts_.validDataLength);
        while (at < written) {
            const uint64_t within = at % clusterBytes;
            const uint64_t take = std::min(clusterBytes - within, written - at);
            uint32_t cluster = 0;
            if (!ClusterAt(at / clusterBytes, cluster) ||
                !ReadPart(cluster, within, take, bytes.data() + (at - offset)))
                return false;
            at += take;
        }
        return true;
    }

    // The sector that holds byte `offset` of the file, where its bytes [offset, offset +
    // length) were written and lie one after another on the disk; false where they do not.
    bool Place(uint64_t offset, size_t length, uint64_t& sector) {
        Plan();
        const uint64_t clusterBytes = v_.bytesPerCluster;
        if (clusterBytes == 0 || length == 0 || offset + length > facts_.validDataLength)
            return false;
        const uint64_t firstIndex = offset / clusterBytes;
        const uint64_t lastIndex = (offset + length - 1) / clusterBytes;
        uint32_t first = 0, last = 0;
        if (!ClusterAt(firstIndex, first) || !ClusterAt(lastIndex, last) ||
            uint64_t{last} - first != lastIndex - firstIndex)
            return false;
        sector = v_.ClusterSector(first) + offset % clusterBytes / v_.bytesPerSector;
        return true;
    }

    // How many of the file's bytes come from the disk: the rest, past the valid data length,
    // reads as zeros.
    uint64_t WrittenBytes() const { return facts_.validDataLength; }

  private:
    void Plan() {
        if (!exact_ && !planned_) plan_ = PlanEntryRecovery(v_, entry_);
        planned_ = true;
    }

    // The cluster that holds the file's cluster number `index`.
    bool ClusterAt(uint64_t index, uint32_t& cluster) const {
        for (const ClusterExtent& x : plan_.extents) {
            if (index < x.count) {
                cluster = x.first + static_cast<uint32_t>(index);
                return true;
            }
            index -= x.count;
        }
        return false;
    }

    // Bytes [within, within + length) of `cluster`.
    bool ReadPart(uint32_t cluster, uint64_t within, uint64_t length, uint8_t* out) {
        const uint64_t sectorBytes = v_.bytesPerSector;
        const uint64_t first = within / sectorBytes;
        const uint64_t last = (within + length + sectorBytes - 1) / sectorBytes;
        std::vector<uint8_t> sectors(static_cast<size_t>((last - first) * sectorBytes));
        if (v_.ReadScatteredSectors(v_.ClusterSector(cluster) + first,
                                    static_cast<uint32_t>(last - first), sectors.data()) != 0)
            return false;
        std::memcpy(out, sectors.data() + (within - first * sectorBytes),
                    static_cast<size_t>(length));
        return true;
    }

    ExfatVolume& v_;
    const FoundEntry& entry_;
    ExfatStreamFacts facts_;
    ExfatClusterPlan plan_;
    bool exact_ = false;
    bool planned_ = false;
};
