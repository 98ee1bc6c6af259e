#include <algorithm>
#include <cstring>

#include "carve/FormatWalks.h"

// A JPEG is a run of marker segments; after each start of scan comes entropy-coded data, in
// which a 0xFF byte is followed by 0x00 (stuffing), a restart marker or the next segment's
// marker. The photo ends at its end-of-image marker, unless an MPF index names images stored
// after it (a camera's large preview), which then belong to the photo.

namespace {

constexpr uint8_t kEoi = 0xD9;
constexpr uint8_t kSos = 0xDA;

bool IsRestart(uint8_t m) {
    return m >= 0xD0 && m <= 0xD7;
}

// The markers that may follow entropy-coded data: tables, frames, scans, the end, comments
// and application segments.
bool MayFollowScan(uint8_t m) {
    return (m >= 0xC0 && m <= 0xCF) || m == kEoi || m == kSos || m == 0xDB || m == 0xDD ||
           m == 0xDC || m == 0xFE || (m >= 0xE0 && m <= 0xEF);
}

// The offset of the 0xFF that begins the marker after the scan data from `at` on; false where
// the data breaks (a marker no scan is followed by, restarts out of order) or the bytes run
// out, `at` then at the break.
bool SkipEntropyData(CarveReader& r, uint64_t& at) {
    int nextRestart = 0;
    constexpr size_t kSpan = 64 * 1024;
    for (;;) {
        size_t span = kSpan;
        const uint8_t* p = r.At(at, span);
        while (p == nullptr && span > 2) p = r.At(at, span /= 2);
        if (p == nullptr) {
            uint8_t last = 0;
            if (r.U8(at, last) && last != 0xFF) ++at;  // the file's last byte held too
            return false;
        }
        const uint8_t* ff = static_cast<const uint8_t*>(std::memchr(p, 0xFF, span - 1));
        if (ff == nullptr) {
            at += span - 1;
            continue;
        }
        const uint64_t markerAt = at + static_cast<uint64_t>(ff - p);
        const uint8_t m = ff[1];
        if (m == 0x00 || m == 0xFF) {
            at = markerAt + (m == 0x00 ? 2 : 1);
        } else if (IsRestart(m)) {
            if (m - 0xD0 != nextRestart) {
                at = markerAt;
                return false;
            }
            nextRestart = (nextRestart + 1) % 8;
            at = markerAt + 2;
        } else {
            at = markerAt;
            return MayFollowScan(m);
        }
    }
}

// The end of the images an MPF index in APP2 segment [at, at + length) names, 0 for none.
uint64_t MpfImagesEnd(CarveReader& r, uint64_t at, uint16_t length) {
    const uint8_t* p = r.At(at, 8);
    if (p == nullptr || length < 16 || std::memcmp(p, "MPF\0", 4) != 0) return 0;
    const uint64_t base = at + 4;  // offsets count from the TIFF header after "MPF\0"
    const uint8_t* tiff = r.At(base, 8);
    if (tiff == nullptr) return 0;
    const bool little = tiff[0] == 'I';
    auto u16 = [&](uint64_t o, uint16_t& v) { return little ? r.Le16(o, v) : r.Be16(o, v); };
    auto u32 = [&](uint64_t o, uint32_t& v) { return little ? r.Le32(o, v) : r.Be32(o, v); };
    uint32_t ifd = 0;
    uint16_t count = 0;
    if (!u32(base + 4, ifd) || ifd >= length || !u16(base + ifd, count) || count > 64) return 0;
    uint64_t end = 0;
    for (uint16_t i = 0; i < count; ++i) {
        const uint64_t entry = base + ifd + 2 + uint64_t{i} * 12;
        uint16_t tag = 0;
        uint32_t bytes = 0, offset = 0;
        if (!u16(entry, tag) || tag != 0xB002 || !u32(entry + 4, bytes) || !u32(entry + 8, offset))
            continue;
        // Sixteen bytes per image: attribute, size, offset (from the TIFF header; 0 for the
        // first image, the photo itself), two dependent images.
        for (uint32_t k = 0; k + 16 <= bytes && k < 16 * 64; k += 16) {
            uint32_t size = 0, from = 0;
            if (!u32(base + offset + k + 4, size) || !u32(base + offset + k + 8, from)) break;
            if (from == 0) continue;
            uint16_t soi = 0;
            if (!r.Be16(base + from, soi) || soi != 0xFFD8) return 0;
            end = std::max(end, base + from + size);
        }
    }
    return end;
}

CarvedFile Ended(uint64_t at, bool scanned, uint64_t mpfEnd) {
    if (!scanned) return NotAFile();
    return WholeFile(std::max(at, mpfEnd), "jpg");
}

}  // namespace

CarvedFile WalkJpeg(CarveReader& r) {
    uint64_t at = 2;
    bool scanned = false;
    uint64_t mpfEnd = 0;
    auto broken = [&] { return scanned ? BrokenFile(at, "jpg") : NotAFile(); };
    for (;;) {
        uint8_t ff = 0, m = 0;
        if (!r.U8(at, ff) || ff != 0xFF) return broken();
        uint64_t markerAt = at + 1;
        while (r.U8(markerAt, m) && m == 0xFF) ++markerAt;  // fill bytes
        if (m == 0xFF || m == 0x00 || m == 0xD8) return broken();
        const uint64_t segment = markerAt + 1;
        if (m == kEoi) return Ended(segment, scanned, mpfEnd);
        if (IsRestart(m) || m == 0x01) {
            at = segment;
            continue;
        }
        uint16_t length = 0;
        if (!r.Be16(segment, length) || length < 2) return broken();
        if (m == 0xE2) mpfEnd = std::max(mpfEnd, MpfImagesEnd(r, segment + 2, length - 2));
        at = segment + length;
        if (m == kSos) {
            scanned = true;
            if (!SkipEntropyData(r, at)) return broken();
        }
    }
}
