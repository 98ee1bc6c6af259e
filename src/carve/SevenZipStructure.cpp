#include "carve/FormatWalks.h"

// The signature header names where the next header lies after it and how long it is; the
// archive ends with that header.

CarvedFile WalkSevenZip(CarveReader& r) {
    uint8_t major = 0;
    uint64_t offset = 0, size = 0;
    if (!r.U8(6, major) || major != 0 || !r.Le64(12, offset) || !r.Le64(20, size))
        return NotAFile();
    if (size == 0 || offset > (1ull << 40) || size > (1ull << 32)) return NotAFile();
    return SizedFile(r, 32 + offset + size, 32, "7z");
}
