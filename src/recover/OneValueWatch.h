#pragma once

#include <cstddef>
#include <cstdint>

// Whether every byte a recovery wrote holds one value (zeros where a later file came and went
// or the card trimmed the clusters): such a file was written whole, and yet nothing of it was
// recovered. The listing tells it only of files whose bytes it reads anyway; the recovery
// reads them all, and tells it of every file.
class OneValueWatch {
  public:
    void Add(const uint8_t* bytes, size_t count) {
        if (count == 0 || !same_) return;
        if (!seen_) {
            value_ = bytes[0];
            seen_ = true;
        }
        for (size_t i = 0; i < count && same_; ++i) same_ = bytes[i] == value_;
    }

    // False when nothing was written.
    bool HoldsOneValue() const { return seen_ && same_; }

  private:
    bool seen_ = false;
    bool same_ = true;
    uint8_t value_ = 0;
};
