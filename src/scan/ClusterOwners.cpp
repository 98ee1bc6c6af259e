/*
 * Keeps a table of which owner holds which clusters, in two parts that never overlap: a sorted
 * array built once from the initial claims, and a map for runs claimed later. Lookups try the
 * array first, then the map. A later claim walks the gaps between built runs, then the gaps
 * between added runs inside those, and only what is left in both is taken. No run is inserted into
 * the array after construction, so iterators into it stay good throughout a claim.
 */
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
        // Since claims are sorted by first cluster, an earlier one overlaps this one exactly when
        // it ends past its first. Testing the farthest end is therefore enough: after [0,10) and
        // [2,4), the claim [5,6) is paired with [0,10).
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
        // A claim that overlaps nothing needs no heap; this is the short way for files that share
        // no clusters.
        if (over.empty() && Alone(claims, next)) {
            const ClusterClaim& c = claims[next++];
            Append(c.first, c.end, c.owner);
            continue;
        }
        // Nothing is waiting, so the sweep jumps over the unclaimed gap to the next claim.
        if (over.empty()) at = claims[next].first;
        while (next < claims.size() && claims[next].first <= at) over.push(next++);
        while (!over.empty() && claims[over.top()].end <= at) over.pop();
        // Ended claims leave the heap only once they reach the top, so it can run empty here; the
        // next round starts again from the following claim.
        if (over.empty()) continue;
        const ClusterClaim& top = claims[over.top()];
        // Stopping at the next claim's first lets a smaller owner take over there. With [0,10) of
        // owner 5 and [4,6) of owner 2, the runs are [0,4) of 5, [4,6) of 2 and [6,10) of 5: two
        // claims, three runs.
        const uint64_t stop =
            next < claims.size() ? std::min(top.end, claims[next].first) : top.end;
        Append(at, stop, top.owner);
        at = stop;
    }
}

void ClusterOwners::Append(uint64_t first, uint64_t end, int owner) {
    if (!runs_.empty() && runs_.back().end == first && runs_.back().owner == owner)
        runs_.back().end = end;
    else
        runs_.push_back({first, end, owner});
}

ClusterOwners::Runs::const_iterator ClusterOwners::After(uint64_t cluster) const {
    return std::upper_bound(runs_.begin(), runs_.end(), cluster, BeginsAfter);
}

ClusterOwners::Runs::iterator ClusterOwners::AfterNear(uint64_t cluster) {
    // The place lies in the window when the run before `lo` begins at or before `cluster` and the
    // run at `hi` begins after it. With near_ at 20 and enough runs, that is places 12 to 28.
    // Otherwise the whole array is searched. The test on near_ keeps the unsigned subtraction from
    // wrapping.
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

bool ClusterOwners::Holding(uint64_t cluster, Run& run) const {
    const auto after = After(cluster);
    // Runs are sorted and do not overlap, so only the last one beginning at or before `cluster`
    // can hold it.
    if (after != runs_.begin() && cluster < std::prev(after)->end) {
        run = *std::prev(after);
        return true;
    }
    const auto next = added_.upper_bound(cluster);
    if (next == added_.begin() || cluster >= std::prev(next)->second.end) return false;
    run = {std::prev(next)->first, std::prev(next)->second.end, std::prev(next)->second.owner};
    return true;
}

void ClusterOwners::Take(Runs::iterator at, uint64_t first, uint64_t stop, int owner) {
    // Lengthening a built run moves no element, so `at` and near_ still point to the right place.
    // The caller must have made sure that [first, stop) is free in both parts.
    if (at != runs_.begin() && std::prev(at)->end == first && std::prev(at)->owner == owner) {
        std::prev(at)->end = stop;
        return;
    }
    auto next = added_.lower_bound(first);
    if (next != added_.begin() && std::prev(next)->second.end == first &&
        std::prev(next)->second.owner == owner) {
        std::prev(next)->second.end = stop;
        return;
    }
    // The map is keyed by first cluster, so a run that grows at its front has to be taken out and
    // put back under its new key.
    if (next != added_.end() && next->first == stop && next->second.owner == owner) {
        const Tail tail = next->second;
        added_.erase(next);
        added_.emplace(first, tail);
        return;
    }
    added_.emplace_hint(next, first, Tail{stop, owner});
}

void ClusterOwners::ClaimAmongAdded(Runs::iterator at, uint64_t first, uint64_t stop, int owner) {
    while (first < stop) {
        // Looked up afresh each round because Take may have changed the map. With [5,8) already
        // added, claiming [3,10) takes [3,5), skips to 8 and takes [8,10).
        const auto next = added_.upper_bound(first);
        if (next != added_.begin() && std::prev(next)->second.end > first) {
            first = std::prev(next)->second.end;
            continue;
        }
        const uint64_t free = next == added_.end() ? stop : std::min(stop, next->first);
        Take(at, first, free, owner);
        first = free;
    }
}

void ClusterOwners::Claim(uint64_t first, uint64_t end, int owner) {
    ClaimFrom(AfterNear(first), first, end, owner);
}

// Each round does one of three things: skips past a built run that covers `first`, moves `at`
// beyond a run that begins there, or claims the gap up to the next built run. Each moves `first`
// or `at` forward, so the loop ends.
void ClusterOwners::ClaimFrom(Runs::iterator at, uint64_t first, uint64_t end, int owner) {
    while (first < end) {
        if (at != runs_.begin() && std::prev(at)->end > first) {
            first = std::prev(at)->end;
        } else if (at != runs_.end() && at->first <= first) {
            ++at;
        } else {
            const uint64_t stop = at == runs_.end() ? end : std::min(end, at->first);
            ClaimAmongAdded(at, first, stop, owner);
            first = stop;
        }
    }
}

bool ClusterOwners::ClaimAlone(uint64_t first, uint64_t end, int owner) {
    const auto after = AfterNear(first);
    // The whole range is checked before anything is claimed, so a refusal leaves no part of it
    // claimed. Clusters `owner` already holds do not count against it and are skipped by
    // ClaimFrom.
    if (OthersFrom(after, first, end, owner)) return false;
    ClaimFrom(after, first, end, owner);
    return true;
}

int ClusterOwners::OwnerOf(uint64_t cluster) const {
    Run run;
    return Holding(cluster, run) ? run.owner : kNobody;
}

uint64_t ClusterOwners::RunEnd(uint64_t cluster) const {
    Run run;
    // Even an unclaimed cluster gives a result past itself, so a caller stepping from run end to
    // run end always moves on.
    if (!Holding(cluster, run)) return cluster + 1;
    // A run lengthened in place or added may go on where another of the same owner begins.
    const int owner = run.owner;
    // With [3,5) added and [5,8) built for one owner, the end for cluster 3 is 8.
    uint64_t end = run.end;
    while (Holding(end, run) && run.owner == owner) end = run.end;
    return end;
}

bool ClusterOwners::OthersClaimIn(uint64_t first, uint64_t end, int owner) const {
    return OthersFrom(After(first), first, end, owner);
}

bool ClusterOwners::OthersFrom(Runs::const_iterator after, uint64_t first, uint64_t end,
                               int owner) const {
    auto run = after;
    // The run before may begin ahead of `first` and still reach into the range, so the walk starts
    // one back in that case.
    if (run != runs_.begin() && std::prev(run)->end > first) run = std::prev(run);
    for (; run != runs_.end() && run->first < end; ++run)
        if (run->owner != owner) return true;
    auto added = added_.upper_bound(first);
    if (added != added_.begin() && std::prev(added)->second.end > first) added = std::prev(added);
    for (; added != added_.end() && added->first < end; ++added)
        if (added->second.owner != owner) return true;
    return false;
}
