#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

// A claim of clusters [first, end) by `owner` (a record's index in the entry list, or any
// number its user gives a file not yet listed).
struct ClusterClaim {
    uint64_t first;
    uint64_t end;
    int owner;
};

// Which found file claims which clusters: runs of clusters, each with its owner. The carving
// leaves out what files found through entries own, and claims what it carves, so that no
// cluster goes to two files and nothing is found twice; whoever puts fragments together later
// asks the same table. Tens of thousands of files claim at once, so the table is built from
// all their claims in one sort into one sorted array, looked up by halving. A claim made after
// it that continues a run of the same owner (a file laid out from its start) lengthens that
// run in place; the others (the pieces of a file laid out around others, a carved file) go
// into a tree beside the array, where adding one costs no move of the array.
class ClusterOwners {
  public:
    static constexpr int kNobody = -0x7FFFFFFF;

    ClusterOwners() = default;

    // The table of `claims`, one list of claims by records: where claims overlap, the one of
    // the smallest owner (the first record) stands.
    explicit ClusterOwners(std::vector<ClusterClaim> claims);

    // Clusters [first, end) go to `owner`, unless a run already claimed overlaps them: the
    // first claim stands, and the part not claimed yet is added.
    void Claim(uint64_t first, uint64_t end, int owner);

    // Claims [first, end) for `owner` when no one else claims any of it; else claims nothing
    // and returns false.
    bool ClaimAlone(uint64_t first, uint64_t end, int owner);

    // Who claims `cluster`, kNobody when no one does.
    int OwnerOf(uint64_t cluster) const;

    bool Owned(uint64_t cluster) const { return OwnerOf(cluster) != kNobody; }

    // One past the last cluster of the claimed run that holds `cluster` (`cluster` + 1 when
    // none does). A run is all one owner's clusters that follow each other.
    uint64_t RunEnd(uint64_t cluster) const;

    // Whether someone other than `owner` claims a cluster of [first, end).
    bool OthersClaimIn(uint64_t first, uint64_t end, int owner) const;

    // The claims the table was built from that overlap an earlier one (by first cluster, then
    // by owner), in that order: each as its owner and the owner of the earlier claim that
    // reaches farthest, which overlaps it if any earlier claim does.
    const std::vector<std::pair<int, int>>& Overlaps() const { return overlaps_; }

  private:
    struct Run {
        uint64_t first;
        uint64_t end;
        int owner;
    };
    using Runs = std::vector<Run>;
    struct Tail {
        uint64_t end;
        int owner;
    };
    using Added = std::map<uint64_t, Tail>;  // by first cluster

    static bool BeginsAfter(uint64_t cluster, const Run& run) { return cluster < run.first; }

    // How many runs either side of the last claim's place a claim is looked for first.
    static constexpr size_t kNear = 8;

    // The first built run that begins after `cluster`.
    Runs::const_iterator After(uint64_t cluster) const;
    // The same, looked for near the last claim first: claims made one after another (a
    // card's files laid out in turn) mostly lie side by side.
    Runs::iterator AfterNear(uint64_t cluster);
    // The run, built or added, that holds `cluster`; false when none does.
    bool Holding(uint64_t cluster, Run& run) const;
    // Whether a built run from the one before `after` on, or an added run, that is not
    // `owner`'s lies in [first, end).
    bool OthersFrom(Runs::const_iterator after, uint64_t first, uint64_t end, int owner) const;
    // Claim() with `at`, the first built run that begins after `first`.
    void ClaimFrom(Runs::iterator at, uint64_t first, uint64_t end, int owner);
    // Claims what the added runs leave of [first, stop), where no built run lies; `at` is the
    // built run after it.
    void ClaimAmongAdded(Runs::iterator at, uint64_t first, uint64_t stop, int owner);
    // Takes the unclaimed clusters [first, stop), before the built run `at`.
    void Take(Runs::iterator at, uint64_t first, uint64_t stop, int owner);
    // Appends a built run, joined to the last one when it continues it.
    void Append(uint64_t first, uint64_t end, int owner);

    Runs runs_;        // by first cluster; no run overlaps another, built or added
    size_t near_ = 0;  // where the last claim was made
    Added added_;
    std::vector<std::pair<int, int>> overlaps_;
};
