/*
 * Stores the records in one block with a movable gap whose length is capacity_ - size_. An edit
 * first moves the gap to its index, then changes gapStart_ and size_ together, which takes a
 * record in or gives it up without shifting others. Growth puts the gap at the end, so it has to
 * come before that move.
 */
#include "scan/FoundEntryArray.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

std::string_view FitFoundName(std::string_view text) {
    size_t n = text.size();
    if (n > FOUND_NAME_SIZE - 1) {
        // text[n] is the first byte dropped. With a 3-byte character at 764 to 766, n goes from
        // 765 back to 764.
        n = FOUND_NAME_SIZE - 1;
        // Step back over UTF-8 continuation bytes so that no character is cut in half.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    return text.substr(0, n);
}

void FoundEntryArray::SetName(FoundEntry& record, std::string_view text) {
    record.name = FoundName(names_.Keep(FitFoundName(text)));
}

size_t FoundEntryArray::GrowthStep(size_t size) {
    return std::clamp<size_t>(size / 8, 4, 1024);
}

FoundEntryArray::~FoundEntryArray() {
    std::free(storage_);
}

void FoundEntryArray::Reserve(size_t needed) {
    if (needed <= capacity_) return;
    MoveGapTo(size_);  // the records contiguous at the front, the gap at the end
    size_t newCapacity = std::max(needed, capacity_ + GrowthStep(size_));
    void* grown = std::realloc(storage_, newCapacity * sizeof(FoundEntry));
    // On failure the old block is still owned and intact, so the list stays usable.
    if (grown == nullptr) throw std::bad_alloc();
    storage_ = static_cast<FoundEntry*>(grown);
    capacity_ = newCapacity;
    gapStart_ = size_;
}

void FoundEntryArray::MoveGapTo(size_t index) {
    size_t gap = capacity_ - size_;
    if (gap == 0) {
        gapStart_ = index;
        return;
    }
    FoundEntry* s = storage_;
    if (index < gapStart_) {
        // Source and target may overlap, so copying runs from the end. With 5 records, capacity 8
        // and the gap at 5, index 2 sends slots 2-4 to 5-7.
        std::move_backward(s + index, s + gapStart_, s + gapStart_ + gap);
    } else if (index > gapStart_) {
        std::move(s + gapStart_ + gap, s + index + gap, s + gapStart_);
    }
    gapStart_ = index;
}

void FoundEntryArray::SetSize(int newSize) {
    if (newSize <= 0) {
        std::free(storage_);
        storage_ = nullptr;
        size_ = capacity_ = gapStart_ = 0;
        return;
    }
    size_t n = static_cast<size_t>(newSize);
    if (n > size_) {
        Reserve(n);
        // Reserve returns early when capacity suffices, leaving the gap anywhere; the memset needs
        // it behind the last record.
        MoveGapTo(size_);
        std::memset(static_cast<void*>(storage_ + size_), 0, (n - size_) * sizeof(FoundEntry));
    } else {
        MoveGapTo(n);
    }
    size_ = n;
    gapStart_ = size_;
}

void FoundEntryArray::InsertAt(int index, const FoundEntry& record) {
    if (index < 0) return;
    const FoundEntry copy = record;  // the record may live in this array, which may move
    size_t i = static_cast<size_t>(index);
    // Skipped positions become zeroed records: size 3 and index 5 give size 6.
    if (i >= size_) {
        SetSize(index + 1);
        (*this)[index] = copy;
        return;
    }
    Reserve(size_ + 1);
    MoveGapTo(i);
    storage_[i] = copy;
    ++gapStart_;
    ++size_;
}

void FoundEntryArray::RemoveAt(int index) {
    if (index < 0 || static_cast<size_t>(index) >= size_) return;
    // With the gap right behind the record, stepping gapStart_ back swallows it.
    MoveGapTo(static_cast<size_t>(index) + 1);
    --gapStart_;
    --size_;
}

// In depth-first order the nearest earlier record of lower level is the parent; 0 means none.
int FoundEntryArray::ParentIndex(int index) const {
    if (index <= 0 || index > GetSize() - 1) return 0;
    int level = (*this)[index].level;
    for (int j = index - 1; j > 0; --j) {
        if ((*this)[j].level < level) return j;
    }
    return 0;
}
