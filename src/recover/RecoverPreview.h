#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "recover/RecoverResult.h"
#include "scan/FoundEntry.h"

// What recovering a found file would write, read into memory and never onto a disk: the
// same clusters in the same order as the engine takes them, cut at `limit` bytes.
struct RecoverPreview {
    RecoverCode code = RecoverCode::NotTried;  // the engine's result for what was read
    std::vector<uint8_t> bytes;                // at most `limit`
    bool cut = false;                          // the file is longer than what was read
};
