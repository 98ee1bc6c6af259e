#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

// A run of clusters one after another, in a file's order.
struct ClusterPiece {
    uint32_t first = 0;
    uint32_t count = 0;
};

// The clusters a found file is read from when the volume's own rule would read others: a
// deleted file whose free clusters after its start hold another found file's data steps over
// them, and a carved file is read over exactly the clusters its structure walk took. Like a
// record's name, the list lives in its entry list's pool (FoundEntryArray::SetPieces), so
// that records stay plain bytes; a record without pieces reads as its volume's rule says.
class FoundPieces {
  public:
    FoundPieces() = default;
    // `runs` must outlive every copy of the record: one the entry list's pool keeps.
    explicit FoundPieces(const std::vector<ClusterPiece>* runs) : runs_(runs) {}

    bool Given() const { return runs_ != nullptr; }
    const std::vector<ClusterPiece>& Runs() const { return *runs_; }
    size_t Count() const { return runs_ == nullptr ? 0 : runs_->size(); }

  private:
    const std::vector<ClusterPiece>* runs_ = nullptr;
};

// The cluster lists of an entry list, at addresses that never move.
class PiecesPool {
  public:
    const std::vector<ClusterPiece>* Keep(std::vector<ClusterPiece> runs) {
        lists_.push_back(std::move(runs));
        return &lists_.back();
    }

  private:
    std::deque<std::vector<ClusterPiece>> lists_;
};
