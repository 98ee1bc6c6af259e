#include "carve/FormatWalks.h"

// The header and logical screen, the global colour table, then blocks: images (descriptor,
// local colour table, data sub-blocks) and extensions (label, sub-blocks) to the trailer 0x3B.

namespace {

// Past a run of data sub-blocks from `at`, which ends with an empty one.
bool SkipSubBlocks(CarveReader& r, uint64_t& at) {
    for (;;) {
        uint8_t size = 0;
        if (!r.U8(at, size)) return false;
        ++at;
        if (size == 0) return true;
        at += size;
    }
}

uint64_t ColourTableBytes(uint8_t flags) {
    return (flags & 0x80) != 0 ? 3ull << ((flags & 0x07) + 1) : 0;
}

}  // namespace

CarvedFile WalkGif(CarveReader& r) {
    uint8_t flags = 0;
    if (!r.U8(10, flags)) return NotAFile();
    uint64_t at = 13 + ColourTableBytes(flags);
    bool image = false;
    for (;;) {
        uint8_t block = 0;
        if (!r.U8(at, block)) return image ? BrokenFile(at, "gif") : NotAFile();
        const uint64_t blockAt = at;
        if (block == 0x3B) return image ? WholeFile(at + 1, "gif") : NotAFile();
        bool held = false;
        if (block == 0x2C) {
            uint8_t local = 0;
            held = r.U8(at + 9, local);
            at += 10 + ColourTableBytes(local) + 1;  // the descriptor, its table, the code size
            held = held && SkipSubBlocks(r, at);
            image = image || held;
        } else if (block == 0x21) {
            at += 2;
            held = SkipSubBlocks(r, at);
        }
        if (!held) return image ? BrokenFile(blockAt, "gif") : NotAFile();
    }
}
