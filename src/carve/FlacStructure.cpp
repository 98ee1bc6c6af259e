#include <algorithm>
#include <array>
#include <cstring>

#include "carve/FormatWalks.h"

// A FLAC file is "fLaC", metadata blocks that give their own lengths, then audio frames. A
// frame gives no length: it ends where the next one begins, and its CRC-16 over all its bytes
// confirms that. The next frame's header is known by its sync code, its CRC-8 and the frame or
// sample number that must come next. STREAMINFO counts the samples, so the walk knows the
// last frame; that one ends at the one place within the longest frame STREAMINFO allows where
// its CRC-16 holds (zero bytes after a CRC keep it holding: the first of such a run counts),
// or at the shortest frame's length where the last frame is that short. Where
// that place is not unique, or the samples are not counted, the frames that held are kept as
// broken.

namespace {

constexpr uint32_t kMaxSearch = 16u << 20;  // a frame longer than this is no frame

std::array<uint16_t, 256> Crc16Table() {
    std::array<uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        uint16_t c = static_cast<uint16_t>(i << 8);
        for (int k = 0; k < 8; ++k)
            c = static_cast<uint16_t>((c & 0x8000) ? (c << 1) ^ 0x8005 : c << 1);
        t[i] = c;
    }
    return t;
}

uint8_t Crc8(const uint8_t* p, size_t n) {
    uint8_t c = 0;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = static_cast<uint8_t>((c & 0x80) ? (c << 1) ^ 0x07 : c << 1);
    }
    return c;
}

struct FrameHeader {
    uint64_t number = 0;  // the frame's number, or its first sample's where blocks vary
    uint32_t samples = 0;
};

// The frame header at `h` (16 bytes); false when its fields or CRC-8 say it is none.
bool ReadHeader(const uint8_t* h, FrameHeader& f) {
    if (h[0] != 0xFF || (h[1] & 0xFE) != 0xF8) return false;
    const int sizeCode = h[2] >> 4, rateCode = h[2] & 0x0F;
    const int channels = h[3] >> 4, bits = (h[3] >> 1) & 7;
    if (sizeCode == 0 || rateCode == 15 || channels > 10 || bits == 3 || bits == 7 || (h[3] & 1))
        return false;
    // The number is coded as UTF-8 codes a character, in up to seven bytes.
    const uint8_t lead = h[4];
    int extra = 0;
    if (lead >= 0x80) {
        if (lead == 0xFF || (lead & 0xC0) == 0x80) return false;
        while ((lead & (0x80 >> (extra + 1))) != 0) ++extra;
    }
    uint64_t number = lead < 0x80 ? lead : lead & (0x3F >> extra);
    size_t at = 5;
    for (int i = 0; i < extra; ++i, ++at) {
        if ((h[at] & 0xC0) != 0x80) return false;
        number = number << 6 | (h[at] & 0x3F);
    }
    uint32_t samples = 0;
    if (sizeCode == 1) {
        samples = 192;
    } else if (sizeCode <= 5) {
        samples = 576u << (sizeCode - 2);
    } else if (sizeCode == 6) {
        samples = h[at++] + 1u;
    } else if (sizeCode == 7) {
        samples = (uint32_t{h[at]} << 8 | h[at + 1]) + 1u;
        at += 2;
    } else {
        samples = 256u << (sizeCode - 8);
    }
    if (rateCode == 12) at += 1;
    if (rateCode == 13 || rateCode == 14) at += 2;
    if (Crc8(h, at) != h[at]) return false;
    f.number = number;
    f.samples = samples;
    return true;
}

class FrameWalk {
  public:
    FrameWalk(CarveReader& r, bool variable, uint64_t totalSamples, uint32_t minFrame,
              uint32_t maxFrame)
        : r_(r),
          variable_(variable),
          total_(totalSamples),
          minFrame_(minFrame),
          maxFrame_(maxFrame) {}

    CarvedFile Walk(uint64_t at) {
        FrameHeader f;
        const uint8_t* h = r_.At(at, kHeaderBytes);
        if (h == nullptr || !ReadHeader(h, f) || f.number != 0) return NotAFile();
        uint64_t done = 0, frames = 0;
        for (;;) {
            done += f.samples;
            ++frames;
            const bool last = total_ != 0 && done >= total_;
            uint64_t next = 0;
            const int ends =
                last ? FindLastEnd(at, next) : FindNext(at, variable_ ? done : frames, next, f);
            // A partial last block makes the last frame the shortest, as long as the least
            // STREAMINFO gives: where that place ends it, others farther on are chance.
            if (last)
                return ends == 1 || (ends > 1 && next - at == minFrame_) ? WholeFile(next, "flac")
                                                                         : BrokenFile(at, "flac");
            if (ends == 0) return BrokenFile(at, "flac");
            at = next;
        }
    }

  private:
    static constexpr size_t kHeaderBytes = 16;
    static constexpr size_t kSpan = 64 * 1024;

    static uint16_t Crc16(uint16_t crc, uint8_t byte) {
        static const std::array<uint16_t, 256> kTable = Crc16Table();
        return static_cast<uint16_t>(crc << 8) ^ kTable[(crc >> 8) ^ byte];
    }

    // The bytes from `p` on, up to a span and the header after it; nullptr where none can be
    // read.
    const uint8_t* Window(uint64_t p, size_t& have) {
        have = kSpan + kHeaderBytes;
        const uint8_t* b = r_.At(p, have);
        while (b == nullptr && have > 1) b = r_.At(p, have /= 2);
        return b;
    }

    uint64_t Longest() const { return maxFrame_ != 0 ? maxFrame_ : kMaxSearch; }

    // The frame after the one at `at`: 1 when the frame numbered `expected` begins where the
    // CRC-16 of the bytes since `at` holds, within the longest frame (its header is read
    // there; `next` and `f` then say where and what), else 0. Every byte of a FLAC passes
    // through here: the loop does no more per byte than the CRC.
    int FindNext(uint64_t at, uint64_t expected, uint64_t& next, FrameHeader& f) {
        const uint64_t limit = at + Longest() + 1;
        uint16_t crc = 0;
        for (uint64_t p = at; p < limit;) {
            size_t have = 0;
            const uint8_t* b = Window(p, have);
            if (b == nullptr) return 0;
            const auto step =
                static_cast<size_t>(std::min<uint64_t>(have > kSpan ? kSpan : have, limit - p));
            for (size_t i = 0; i < step; ++i) {
                if (crc == 0 && b[i] == 0xFF && p + i > at + 4 && i + kHeaderBytes <= have) {
                    FrameHeader g;
                    if (ReadHeader(b + i, g) && g.number == expected) {
                        next = p + i;
                        f = g;
                        return 1;
                    }
                }
                crc = Crc16(crc, b[i]);
            }
            p += step;
        }
        return 0;
    }

    // The last frame, at `at`: how many places between the shortest and the longest frame
    // end it by its CRC-16 (`next` the first).
    int FindLastEnd(uint64_t at, uint64_t& next) {
        const uint64_t limit = at + Longest();
        uint16_t crc = 0;
        int found = 0;
        bool zerosSinceEnd = false;  // only zero bytes since the last place the CRC held
        const uint8_t* b = nullptr;
        uint64_t bStart = 0;
        size_t have = 0, step = 0;
        for (uint64_t p = at;; ++p) {
            const bool ends = crc == 0 && p > at + 4;
            if (ends && p - at >= minFrame_ && !(found > 0 && zerosSinceEnd) && found++ == 0)
                next = p;
            if (ends) zerosSinceEnd = true;
            if (p == limit) break;
            if (b == nullptr || p >= bStart + step) {
                b = Window(p, have);
                if (b == nullptr) break;
                bStart = p;
                step = have > kSpan ? kSpan : have;
            }
            const uint8_t byte = b[p - bStart];
            crc = Crc16(crc, byte);
            zerosSinceEnd = zerosSinceEnd && byte == 0;
        }
        return found;
    }

    CarveReader& r_;
    bool variable_;
    uint64_t total_;
    uint32_t minFrame_;  // 0 where STREAMINFO does not say
    uint32_t maxFrame_;
};

}  // namespace

CarvedFile WalkFlac(CarveReader& r) {
    uint64_t at = 4;
    uint64_t total = 0;
    uint32_t minFrame = 0, maxFrame = 0;
    bool variable = false;
    for (bool lastBlock = false; !lastBlock;) {
        const uint8_t* b = r.At(at, 4);
        if (b == nullptr) return NotAFile();
        const int type = b[0] & 0x7F;
        const uint32_t length = uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
        lastBlock = (b[0] & 0x80) != 0;
        if (type == 127 || (at == 4 && (type != 0 || length != 34))) return NotAFile();
        if (type == 0) {
            const uint8_t* s = r.At(at + 4, 34);
            if (s == nullptr) return NotAFile();
            const uint16_t minBlock = static_cast<uint16_t>(s[0] << 8 | s[1]);
            const uint16_t maxBlock = static_cast<uint16_t>(s[2] << 8 | s[3]);
            minFrame = uint32_t{s[4]} << 16 | uint32_t{s[5]} << 8 | s[6];
            maxFrame = uint32_t{s[7]} << 16 | uint32_t{s[8]} << 8 | s[9];
            total = uint64_t{s[13] & 0x0Fu} << 32 | uint64_t{s[14]} << 24 | uint64_t{s[15]} << 16 |
                    uint64_t{s[16]} << 8 | s[17];
            variable = minBlock != maxBlock;
        }
        at += 4 + uint64_t{length};
    }
    return FrameWalk(r, variable, total, minFrame, maxFrame).Walk(at);
}
