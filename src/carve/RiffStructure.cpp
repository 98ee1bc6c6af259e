#include <cstring>
#include <string>

#include "carve/FormatWalks.h"

// WAV, AVI and WebP are RIFF chunks: the size after "RIFF" covers the rest of the file, and
// a large AVI goes on in "AVIX" chunks after the first.

namespace {

std::string FormExtension(const uint8_t* form) {
    if (std::memcmp(form, "WAVE", 4) == 0) return "wav";
    if (std::memcmp(form, "AVI ", 4) == 0) return "avi";
    if (std::memcmp(form, "WEBP", 4) == 0) return "webp";
    return {};
}

}  // namespace

CarvedFile WalkRiff(CarveReader& r) {
    const uint8_t* form = r.At(8, 4);
    if (form == nullptr) return NotAFile();
    const std::string extension = FormExtension(form);
    if (extension.empty()) return NotAFile();
    uint64_t end = 0;
    for (;;) {
        uint32_t size = 0;
        if (!r.Le32(end + 4, size) || size < 4) return NotAFile();
        end += 8 + uint64_t{size} + (size & 1);
        const uint8_t* next = r.At(end, 12);
        if (extension != "avi" || next == nullptr || std::memcmp(next, "RIFF", 4) != 0 ||
            std::memcmp(next + 8, "AVIX", 4) != 0)
            return SizedFile(r, end, 12, extension);
    }
}
