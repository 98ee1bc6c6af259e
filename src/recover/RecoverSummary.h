#pragma once

#include <cstdint>
#include <string>

#include "recover/RecoverResult.h"

// What one recovery run did, in the counts every front end shows at its end.
struct RecoverSummary {
    uint64_t recovered = 0;     // written whole under their names
    uint64_t incomplete = 0;    // kept, shorter than their entries, under "(incomplete)" names
    uint64_t skipped = 0;       // a file of that name was already there
    uint64_t notRecovered = 0;  // nothing written
    uint64_t notAttempted = 0;  // left alone: the device had stopped answering
    uint64_t contentLost = 0;   // written whole as asked, but rated lost: nothing recovered
    uint64_t bytesWritten = 0;
    uint64_t withUnreadable = 0;   // files that hold zeros where sectors could not be read
    uint64_t unreadableBytes = 0;  // the zeros they hold

    // Counts one file by its result code.
    void Count(RecoverCode code, uint64_t bytes);
    // Counts a file's bytes that could not be read (none: nothing counted).
    void CountUnreadable(uint64_t bytes);
    // "3 recovered, 1 incomplete, 0 skipped (already there), 2 not recovered; 1,234,567 bytes
    // written", then "; 1 with unreadable sectors (8,192 bytes written as zeros)" and
    // "; 5 not attempted" and "; 2 written, content lost" where there are any
    std::string Text() const;
};

// 1234567 -> "1,234,567".
std::string GroupedNumber(uint64_t value);
