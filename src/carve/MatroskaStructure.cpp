#include <cstring>

#include "carve/FormatWalks.h"

// Matroska and WebM are EBML: a header element, then one Segment whose size covers the rest.
// A Segment of unknown size (a live recording that was never closed) has no end to go by.

namespace {

// An EBML variable-length number at `at`: its value (the length marker taken off) and its
// length in bytes; `unknown` when every value bit is set.
bool ReadVint(CarveReader& r, uint64_t at, uint64_t& value, int& length, bool& unknown) {
    uint8_t first = 0;
    if (!r.U8(at, first) || first == 0) return false;
    length = 1;
    while ((first & (0x80 >> (length - 1))) == 0) ++length;
    value = first & (0xFF >> length);
    bool allOnes = value == (0xFFu >> length);
    for (int i = 1; i < length; ++i) {
        uint8_t b = 0;
        if (!r.U8(at + i, b)) return false;
        value = value << 8 | b;
        allOnes = allOnes && b == 0xFF;
    }
    unknown = allOnes;
    return true;
}

}  // namespace

CarvedFile WalkMatroska(CarveReader& r) {
    uint64_t headerSize = 0, segmentSize = 0;
    int n = 0, m = 0;
    bool unknown = false;
    if (!ReadVint(r, 4, headerSize, n, unknown) || unknown || headerSize > 4096) return NotAFile();
    const uint64_t headerEnd = 4 + n + headerSize;
    const uint8_t* header = r.At(0, static_cast<size_t>(headerEnd));
    uint32_t segmentId = 0;
    if (header == nullptr || !r.Be32(headerEnd, segmentId) || segmentId != 0x18538067 ||
        !ReadVint(r, headerEnd + 4, segmentSize, m, unknown) || unknown)
        return NotAFile();
    bool webm = false;
    for (uint64_t i = 0; i + 4 <= headerEnd; ++i)
        webm = webm || std::memcmp(header + i, "webm", 4) == 0;
    return SizedFile(r, headerEnd + 4 + m + segmentSize, headerEnd, webm ? "webm" : "mkv");
}
