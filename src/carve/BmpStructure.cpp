#include "carve/FormatWalks.h"

// The file header gives the file's size and where its pixels begin; both must make sense
// against the header that follows.

CarvedFile WalkBmp(CarveReader& r) {
    uint32_t size = 0, pixels = 0, header = 0;
    if (!r.Le32(2, size) || !r.Le32(10, pixels) || !r.Le32(14, header)) return NotAFile();
    if (pixels < 14 + header || pixels >= size) return NotAFile();
    return SizedFile(r, size, pixels, "bmp");
}
