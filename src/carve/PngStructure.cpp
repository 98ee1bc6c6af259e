/*
 * Finds a PNG's end by stepping over chunks by their stated lengths until IEND, without checking
 * their CRCs.
 */
#include <cstring>

#include "carve/FormatWalks.h"

// The signature, then chunks (length, type, data, CRC) from IHDR to IEND.

namespace {

bool IsChunkType(const uint8_t* type) {
    for (int i = 0; i < 4; ++i) {
        const uint8_t c = type[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

}  // namespace

CarvedFile WalkPng(CarveReader& r) {
    uint64_t at = 8;
    for (bool first = true;; first = false) {
        const uint8_t* head = r.At(at, 8);
        uint32_t length = 0;
        // Failure at the first chunk rejects the file; later it is kept as broken from that
        // chunk's start.
        if (head == nullptr || !r.Be32(at, length) || length > 0x7FFFFFFF || !IsChunkType(head + 4))
            return first ? NotAFile() : BrokenFile(at, "png");
        if (first && (std::memcmp(head + 4, "IHDR", 4) != 0 || length != 13)) return NotAFile();
        const bool last = std::memcmp(head + 4, "IEND", 4) == 0;
        // Length, type and CRC take 12 bytes: IHDR's 13 move 8 to 33.
        at += 12 + uint64_t{length};
        if (last) return WholeFile(at, "png");
    }
}
