#include <zlib.h>

#include <cstring>

#include "carve/FormatWalks.h"

// A RAR archive is a chain of blocks, each with a header that says how long the header and
// the data after it are, and a CRC of the header. The chain ends with the end-of-archive
// block. RAR 4 headers carry the low half of a CRC-32, RAR 5 headers a whole CRC-32 and their
// numbers as variable-length integers. An archive whose headers are encrypted cannot be
// followed and is not carved; one that stops before its end block is kept as broken where it
// stops.

namespace {

constexpr uint64_t kMaxRarBytes = 1ull << 40;

uint32_t Crc(const uint8_t* p, size_t n) {
    return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), p, static_cast<uInt>(n)));
}

uint32_t Le32(const uint8_t* p) {
    return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

CarvedFile WalkRar4(CarveReader& r) {
    constexpr uint8_t kFileBlock = 0x74, kServiceBlock = 0x7A, kEndBlock = 0x7B;
    constexpr uint16_t kHasData = 0x8000, kLargeFile = 0x0100;
    for (uint64_t at = 7;;) {
        const uint8_t* h = r.At(at, 7);
        if (h == nullptr) return BrokenFile(at, "rar");
        const uint8_t type = h[2];
        const uint16_t flags = static_cast<uint16_t>(h[3] | h[4] << 8);
        const uint16_t size = static_cast<uint16_t>(h[5] | h[6] << 8);
        const uint8_t* header = size >= 7 ? r.At(at, size) : nullptr;
        if (header == nullptr ||
            (Crc(header + 2, size - 2u) & 0xFFFF) != uint32_t{h[0]} + (uint32_t{h[1]} << 8))
            return at == 7 ? NotAFile() : BrokenFile(at, "rar");
        uint64_t data = 0;
        if (type == kFileBlock || type == kServiceBlock) {
            if (size < 32) return BrokenFile(at, "rar");
            data = Le32(header + 7);
            if ((flags & kLargeFile) != 0 && size >= 40) data |= uint64_t{Le32(header + 32)} << 32;
        } else if ((flags & kHasData) != 0 && size >= 11) {
            data = Le32(header + 7);
        }
        at += size + data;
        if (at > kMaxRarBytes) return NotAFile();
        if (type == kEndBlock) return SizedFile(r, at, 7, "rar");
    }
}

// A RAR 5 variable-length integer at `p` (at most 10 bytes of `n`); 0 bytes when it is none.
size_t ReadVint(const uint8_t* p, size_t n, uint64_t& value) {
    value = 0;
    for (size_t i = 0; i < n && i < 10; ++i) {
        value |= uint64_t{p[i] & 0x7Fu} << (7 * i);
        if ((p[i] & 0x80) == 0) return i + 1;
    }
    return 0;
}

CarvedFile WalkRar5(CarveReader& r) {
    constexpr uint64_t kEncryptionBlock = 4, kEndBlock = 5;
    constexpr uint64_t kHasExtra = 0x01, kHasData = 0x02;
    constexpr uint64_t kMaxHeaderBytes = 256u << 10;
    for (uint64_t at = 8;;) {
        const uint8_t* h = r.At(at, 7);
        uint64_t size = 0;
        const size_t sizeBytes = h == nullptr ? 0 : ReadVint(h + 4, 3, size);
        if (sizeBytes == 0 || size == 0 || size > kMaxHeaderBytes)
            return at == 8 ? NotAFile() : BrokenFile(at, "rar");
        const uint8_t* header = r.At(at, 4 + sizeBytes + size);
        if (header == nullptr || Crc(header + 4, sizeBytes + size) != Le32(header))
            return at == 8 ? NotAFile() : BrokenFile(at, "rar");
        const uint8_t* field = header + 4 + sizeBytes;
        const size_t left = static_cast<size_t>(size);
        uint64_t type = 0, flags = 0, extra = 0, data = 0;
        size_t used = ReadVint(field, left, type);
        size_t got = used == 0 ? 0 : ReadVint(field + used, left - used, flags);
        used += got;
        if (got != 0 && (flags & kHasExtra) != 0)
            used += got = ReadVint(field + used, left - used, extra);
        if (got != 0 && (flags & kHasData) != 0)
            used += got = ReadVint(field + used, left - used, data);
        if (got == 0) return BrokenFile(at, "rar");
        if (type == kEncryptionBlock) return NotAFile();
        at += 4 + sizeBytes + size + data;
        if (at > kMaxRarBytes) return NotAFile();
        if (type == kEndBlock) return SizedFile(r, at, 8, "rar");
    }
}

}  // namespace

CarvedFile WalkRar(CarveReader& r) {
    const uint8_t* marker = r.At(0, 8);
    if (marker == nullptr) return NotAFile();
    if (std::memcmp(marker, "Rar!\x1A\x07\x01\x00", 8) == 0) return WalkRar5(r);
    if (std::memcmp(marker, "Rar!\x1A\x07\x00", 7) == 0) return WalkRar4(r);
    return NotAFile();
}
