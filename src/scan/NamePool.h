#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

// Text kept for as long as the pool lives, at addresses that never move: the names of an
// entry list. Texts are packed one after another into large blocks, each with its terminator,
// so that a short name costs its own bytes and not the longest name's; nothing is given back
// before the pool goes.
class NamePool {
  public:
    NamePool() = default;
    NamePool(const NamePool&) = delete;
    NamePool& operator=(const NamePool&) = delete;

    // A NUL-terminated copy of `text`.
    const char* Keep(std::string_view text);

  private:
    static constexpr size_t kBlockBytes = 64 * 1024;

    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t blockBytes_ = 0;  // of the last block
    size_t used_ = 0;        // of the last block
};
