#include <cstring>
#include <set>

#include "carve/FormatWalks.h"

// An Ogg file is pages; each logical stream begins with a page marked first and ends with one
// marked last. The file ends after the page that ends its last open stream.

CarvedFile WalkOgg(CarveReader& r) {
    std::set<uint32_t> open;
    for (uint64_t at = 0;;) {
        const uint8_t* head = r.At(at, 27);
        if (head == nullptr || std::memcmp(head, "OggS", 4) != 0 || head[4] != 0)
            return at == 0 ? NotAFile() : BrokenFile(at, "ogg");
        const uint8_t flags = head[5];
        const uint32_t serial = uint32_t{head[14]} | uint32_t{head[15]} << 8 |
                                uint32_t{head[16]} << 16 | uint32_t{head[17]} << 24;
        const uint8_t segments = head[26];
        const uint8_t* table = r.At(at + 27, segments);
        if (table == nullptr) return BrokenFile(at, "ogg");
        uint64_t body = 0;
        for (int i = 0; i < segments; ++i) body += table[i];
        if ((flags & 0x02) != 0) open.insert(serial);
        if ((flags & 0x04) != 0) open.erase(serial);
        at += 27 + uint64_t{segments} + body;
        if (open.empty()) return SizedFile(r, at, 27, "ogg");
    }
}
