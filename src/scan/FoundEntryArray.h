#pragma once

#include <cstddef>
#include <string_view>
#include <type_traits>
#include <vector>

#include "scan/FoundEntry.h"
#include "scan/NamePool.h"

// The entry list: found entries by value in depth-first order, addressed by index.
//
// The walk inserts each record right behind the one it inserted before, and the positions of
// its insertions only ever grow; pruning removes records from the back to the front. The
// array therefore keeps a gap at the last place it was changed, so that these insertions and
// removals move no records at all, while the records keep their order and indices exactly as
// in a plain contiguous array.
static_assert(std::is_trivially_copyable_v<FoundEntry>);

class FoundEntryArray {
  public:
    FoundEntryArray() = default;
    ~FoundEntryArray();
    FoundEntryArray(const FoundEntryArray&) = delete;
    FoundEntryArray& operator=(const FoundEntryArray&) = delete;

    int GetSize() const { return static_cast<int>(size_); }
    int GetCapacity() const { return static_cast<int>(capacity_); }

    FoundEntry& operator[](int index) { return storage_[Physical(index)]; }
    const FoundEntry& operator[](int index) const { return storage_[Physical(index)]; }

    void SetSize(int newSize);
    void InsertAt(int index, const FoundEntry& record);
    void RemoveAt(int index);
    void Add(const FoundEntry& record) { InsertAt(GetSize(), record); }
    int ParentIndex(int index) const;

    // Names `record` (in the list or about to be stored in it) with `text`, cut by
    // FitFoundName. The text stays in the list's name pool as long as the list lives, also
    // through SetSize(0), so that copies of the record taken meanwhile keep their names.
    void SetName(FoundEntry& record, std::string_view text);

    // Gives `record` the clusters it is read from; kept like its name.
    void SetPieces(FoundEntry& record, std::vector<ClusterPiece> runs) {
        record.pieces = FoundPieces(pieces_.Keep(std::move(runs)));
    }

    // The capacity step for growing from `size` records: size / 8, at least 4, at most 1024.
    static size_t GrowthStep(size_t size);

  private:
    size_t Physical(int index) const {
        size_t i = static_cast<size_t>(index);
        return i < gapStart_ ? i : i + (capacity_ - size_);
    }
    void Reserve(size_t needed);
    void MoveGapTo(size_t index);

    // Records are trivially copyable, so growing can hand the storage to realloc, which moves
    // large blocks by remapping pages instead of copying them.
    FoundEntry* storage_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    size_t gapStart_ = 0;  // the gap spans capacity_ - size_ records from here
    NamePool names_;
    PiecesPool pieces_;
};
