/*
 * Packs each text into the last heap block and opens a new block when it does not fit.
 */
#include "scan/NamePool.h"

#include <algorithm>
#include <cstring>

const char* NamePool::Keep(std::string_view text) {
    const size_t needed = text.size() + 1;
    if (blocks_.empty() || blockBytes_ - used_ < needed) {
        // A text longer than kBlockBytes gets a block exactly its size.
        blockBytes_ = std::max(kBlockBytes, needed);
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(blockBytes_));
        used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    std::memcpy(at, text.data(), text.size());
    at[text.size()] = '\0';
    used_ += needed;
    return at;
}
