#include "scan/ClusterOwners.h"

#include <algorithm>
#include <cstddef>
#include <queue>

namespace {

// By first cluster, then by owner: the order in which claims are held against each other.
bool ComesFirst(const ClusterClaim& a, const ClusterClaim& b) {
    return a.first != b.first ? a.first < b.first : a.owner < b.owner;
}

// Each claim that overlaps an earlier one, with the earlier that reaches farthest: linear
// after the sort, however many claims share one area.
std::vector<std::pair<int, int>> OverlapsOf(const std::vector<ClusterClaim>& sorted) {
    std::vector<std::pair<int, int>> overlaps;
    const ClusterClaim* farthest = nullptr;
    for (const ClusterClaim& c : sorted) {
        if (farthest != nullptr && c.first < farthest->end)
            overlaps.emplace_back(c.owner, farthest->owner);
        if (farthest == nullptr || c.end > farthest->end) farthest = &c;
    }
    return overlaps;
}

// Whether claim `k` overlaps neither the claim after it nor, by the order, any later one.
bool Alone(const std::vector<ClusterClaim>& sorted, size_t k) {
    return k + 1 == sorted.size() || sorted[k + 1].first >= sorted[k].end;
}

}  // namespace

ClusterOwners::ClusterOwners(std::vector<ClusterClaim> claims) {
    // Found in the order of the directories, which a card mostly fills in the order of its
    // clusters.
    if (!std::is_sorted(claims.begin(), claims.end(), ComesFirst))
        std::sort(claims.begin(), claims.end(), ComesFirst);
    overlaps_ = OverlapsOf(claims);
    // A sweep over the claims by first cluster: the claims over the clusters at `at` wait in
    // a heap, the smallest owner on top; it owns them up to its end or the next claim's first.
    const auto later = [&](size_t a, size_t b) { return claims[a].owner > claims[b].owner; };
    std::priority_queue<size_t, std::vector<size_t>, decltype(later)> over(later);
    runs_.reserve(claims.size());
    size_t next = 0;
    uint64_t at = 0;
    while (next < claims.size() || !over.empty()) {
        if (over.empty() && Alone(claims, next)) {
            const ClusterClaim& c = claims[next++];
            Insert(runs_.end(), c.first, c.end, c.owner);
            continue;
        }
        if (over.empty()) at = claims[next].first;
        while (next < claims.size() && claims[next].first <= at) over.push(next++);
        while (!over.empty() && claims[over.top()].end <= at) over.pop();
        if (over.empty()) continue;
        const ClusterClaim& top = claims[over.top()];
        const uint64_t stop =
            next < claims.size() ? std::min(top.end, claims[next].first) : top.end;
        Insert(runs_.end(), at, stop, top.owner);
        at = stop;
    }
}

ClusterOwners::Runs::const_iterator ClusterOwners::After(uint64_t cluster) const {
    return std::upper_bound(runs_.begin(), runs_.end(), cluster, BeginsAfter);
}

ClusterOwners::Runs::iterator ClusterOwners::AfterNear(uint64_t cluster) {
    const size_t lo = near_ > kNear ? near_ - kNear : 0;
    const size_t hi = std::min(runs_.size(), near_ + kNear);
    const bool within = lo <= hi && (lo == 0 || runs_[lo - 1].first <= cluster) &&
                        (hi == runs_.size() || cluster < runs_[hi].first);
    const auto at =
        within ? std::upper_bound(runs_.begin() + lo, runs_.begin() + hi, cluster, BeginsAfter)
               : runs_.begin() + (After(cluster) - runs_.cbegin());
    near_ = static_cast<size_t>(at - runs_.begin());
    return at;
}

ClusterOwners::Runs::const_iterator ClusterOwners::Holding(uint64_t cluster) const {
    const auto after = After(cluster);
    if (after == runs_.begin()) return runs_.end();
    const auto run = std::prev(after);
    return cluster < run->end ? run : runs_.end();
}

ClusterOwners::Runs::iterator ClusterOwners::Insert(Runs::iterator at, uint64_t first,
                                                    uint64_t stop, int owner) {
    const bool joinsBefore =
        at != runs_.begin() && std::prev(at)->end == first && std::prev(at)->owner == owner;
    const bool joinsAfter = at != runs_.end() && at->first == stop && at->owner == owner;
    if (joinsBefore && joinsAfter) {
        std::prev(at)->end = at->end;
        return runs_.erase(at);
    }
    if (joinsBefore) {
        std::prev(at)->end = stop;
        return at;
    }
    if (joinsAfter) {
        at->first = first;
        return std::next(at);
    }
    return std::next(runs_.insert(at, {first, stop, owner}));
}

void ClusterOwners::Claim(uint64_t first, uint64_t end, int owner) {
    ClaimFrom(AfterNear(first), first, end, owner);
}

void ClusterOwners::ClaimFrom(Runs::iterator at, uint64_t first, uint64_t end, int owner) {
    while (first < end) {
        if (at != runs_.begin() && std::prev(at)->end > first) {
            first = std::prev(at)->end;
        } else if (at != runs_.end() && at->first <= first) {
            ++at;
        } else {
            const uint64_t stop = at == runs_.end() ? end : std::min(end, at->first);
            at = Insert(at, first, stop, owner);
            first = stop;
        }
    }
}

bool ClusterOwners::ClaimAlone(uint64_t first, uint64_t end, int owner) {
    const auto after = AfterNear(first);
    if (OthersFrom(after, first, end, owner)) return false;
    ClaimFrom(after, first, end, owner);
    return true;
}

int ClusterOwners::OwnerOf(uint64_t cluster) const {
    const auto run = Holding(cluster);
    return run != runs_.end() ? run->owner : kNobody;
}

uint64_t ClusterOwners::RunEnd(uint64_t cluster) const {
    const auto run = Holding(cluster);
    return run != runs_.end() ? run->end : cluster + 1;
}

bool ClusterOwners::OthersClaimIn(uint64_t first, uint64_t end, int owner) const {
    return OthersFrom(After(first), first, end, owner);
}

bool ClusterOwners::OthersFrom(Runs::const_iterator after, uint64_t first, uint64_t end,
                               int owner) const {
    auto run = after;
    if (run != runs_.begin() && std::prev(run)->end > first) run = std::prev(run);
    for (; run != runs_.end() && run->first < end; ++run)
        if (run->owner != owner) return true;
    return false;
}
