#pragma once

#include <cstdint>
#include <iterator>
#include <map>

// Which found file claims which clusters: runs of clusters, each with its owner (a record's
// index in the entry list, or any number its user gives a file not yet listed). The carving
// leaves out what files found through entries own, and claims what it carves, so that no
// cluster goes to two files and nothing is found twice; whoever puts fragments together later
// asks the same map.
class ClusterOwners {
  public:
    static constexpr int kNobody = -0x7FFFFFFF;

    // Clusters [first, end) go to `owner`, unless a run already claimed overlaps them: the
    // first claim stands, and the part not claimed yet is added.
    void Claim(uint64_t first, uint64_t end, int owner) {
        while (first < end) {
            const auto next = runs_.lower_bound(first);
            if (next != runs_.begin()) {
                const auto before = std::prev(next);
                if (before->second.end > first) {
                    first = before->second.end;
                    continue;
                }
            }
            const uint64_t stop = next == runs_.end() ? end : std::min(end, next->first);
            if (stop > first) runs_[first] = {stop, owner};
            first = next == runs_.end() ? end : std::max(stop, next->second.end);
        }
    }

    // Who claims `cluster`, kNobody when no one does.
    int OwnerOf(uint64_t cluster) const {
        const auto next = runs_.upper_bound(cluster);
        if (next == runs_.begin()) return kNobody;
        const auto run = std::prev(next);
        return cluster < run->second.end ? run->second.owner : kNobody;
    }

    bool Owned(uint64_t cluster) const { return OwnerOf(cluster) != kNobody; }

    // One past the last cluster of the claimed run that holds `cluster` (`cluster` + 1 when
    // none does).
    uint64_t RunEnd(uint64_t cluster) const {
        const auto next = runs_.upper_bound(cluster);
        if (next == runs_.begin()) return cluster + 1;
        const auto run = std::prev(next);
        return cluster < run->second.end ? run->second.end : cluster + 1;
    }

    // Whether someone other than `owner` claims a cluster of [first, end).
    bool OthersClaimIn(uint64_t first, uint64_t end, int owner) const {
        auto run = runs_.upper_bound(first);
        if (run != runs_.begin() && std::prev(run)->second.end > first) run = std::prev(run);
        for (; run != runs_.end() && run->first < end; ++run)
            if (run->second.owner != owner) return true;
        return false;
    }

  private:
    struct Run {
        uint64_t end;
        int owner;
    };
    std::map<uint64_t, Run> runs_;  // by first cluster; runs never overlap
};
