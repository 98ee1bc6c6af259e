#include "carve/CarveBytes.h"

#include <algorithm>
#include <cstring>

namespace {

// Windows start on this boundary: a walk that moves forward re-reads little.
constexpr uint64_t kAlign = 64 * 1024;

}  // namespace

bool CarveReader::Fill(uint64_t offset, size_t length) {
    if (offset >= windowStart_ && offset + length <= windowStart_ + windowLength_) return true;
    const uint64_t start = offset / kAlign * kAlign;
    const size_t need = static_cast<size_t>(offset + length - start);
    if (!window_) window_.reset(new uint8_t[WINDOW_BYTES]);
    // Windows grow from kAlign to WINDOW_BYTES as the walk goes on: most carved files are
    // small, and a walk of one reads no more than it needs. Near the end of the file's clusters
    // a window cannot be read whole: ask for less, down to what the caller needs.
    const size_t grown = nextWindow_;
    nextWindow_ = std::min(nextWindow_ * 2, WINDOW_BYTES);
    for (size_t want = grown;; want /= 2) {
        const size_t ask = std::max(want, need);
        if (bytes_.Read(start, ask, window_.get())) {
            windowStart_ = start;
            windowLength_ = ask;
            return true;
        }
        if (ask == need) break;
    }
    windowLength_ = 0;
    return false;
}

const uint8_t* CarveReader::At(uint64_t offset, size_t length) {
    if (length > WINDOW_BYTES / 2 || !Fill(offset, length)) return nullptr;
    return window_.get() + (offset - windowStart_);
}

bool CarveReader::U8(uint64_t offset, uint8_t& value) {
    const uint8_t* p = At(offset, 1);
    if (p != nullptr) value = p[0];
    return p != nullptr;
}

bool CarveReader::Be16(uint64_t offset, uint16_t& value) {
    const uint8_t* p = At(offset, 2);
    if (p != nullptr) value = static_cast<uint16_t>(p[0] << 8 | p[1]);
    return p != nullptr;
}

bool CarveReader::Be32(uint64_t offset, uint32_t& value) {
    const uint8_t* p = At(offset, 4);
    if (p == nullptr) return false;
    value = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    return true;
}

bool CarveReader::Be64(uint64_t offset, uint64_t& value) {
    uint32_t high = 0, low = 0;
    if (!Be32(offset, high) || !Be32(offset + 4, low)) return false;
    value = uint64_t{high} << 32 | low;
    return true;
}

bool CarveReader::Le16(uint64_t offset, uint16_t& value) {
    const uint8_t* p = At(offset, 2);
    if (p != nullptr) value = static_cast<uint16_t>(p[1] << 8 | p[0]);
    return p != nullptr;
}

bool CarveReader::Le32(uint64_t offset, uint32_t& value) {
    const uint8_t* p = At(offset, 4);
    if (p == nullptr) return false;
    value = uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    return true;
}

bool CarveReader::Le64(uint64_t offset, uint64_t& value) {
    uint32_t low = 0, high = 0;
    if (!Le32(offset, low) || !Le32(offset + 4, high)) return false;
    value = uint64_t{high} << 32 | low;
    return true;
}

bool CarveReader::Find(uint64_t from, uint64_t limit, const uint8_t* pattern, size_t length,
                       uint64_t& found) {
    constexpr size_t kStep = WINDOW_BYTES / 4;
    for (uint64_t at = from; at < limit;) {
        const size_t span = static_cast<size_t>(std::min<uint64_t>(kStep, limit - at));
        size_t ask = span + length - 1;
        const uint8_t* p = At(at, ask);
        // The last bytes of the file: look at what can still be read.
        while (p == nullptr && ask > length) p = At(at, ask /= 2);
        if (p == nullptr || ask < length) return false;
        const size_t starts = std::min(span, ask - length + 1);
        for (size_t i = 0; i < starts;) {
            const void* hit = std::memchr(p + i, pattern[0], starts - i);
            if (hit == nullptr) break;
            const size_t k = static_cast<size_t>(static_cast<const uint8_t*>(hit) - p);
            if (std::memcmp(p + k, pattern, length) == 0) {
                found = at + k;
                return true;
            }
            i = k + 1;
        }
        at += starts;
    }
    return false;
}
