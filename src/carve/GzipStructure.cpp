#include <zlib.h>

#include <cstring>
#include <vector>

#include "carve/FormatWalks.h"

// A gzip file is one member or more: a header, a deflate stream and a trailer with the CRC-32
// and the length of what the stream holds. A deflate stream says nowhere how long it is, so
// zlib follows it to its last block (inflating into a small buffer that is thrown away); the
// trailer's CRC and length then confirm that the bytes are the member's own.

namespace {

constexpr uint8_t kFlagHeaderCrc = 0x02, kFlagExtra = 0x04, kFlagName = 0x08, kFlagComment = 0x10;
// A header followed by bytes that are no deflate stream stops zlib within a few bytes; a stream
// followed this far was one, broken later.
constexpr uint64_t kLeastBroken = 4096;

// Where the deflate stream of the member at `at` begins; false when the header is none.
bool SkipHeader(CarveReader& r, uint64_t at, uint64_t& stream) {
    const uint8_t* h = r.At(at, 10);
    if (h == nullptr || h[0] != 0x1F || h[1] != 0x8B || h[2] != 8 || (h[3] & 0xE0) != 0)
        return false;
    uint64_t p = at + 10;
    if ((h[3] & kFlagExtra) != 0) {
        uint16_t extra = 0;
        if (!r.Le16(p, extra)) return false;
        p += 2 + uint64_t{extra};
    }
    for (const uint8_t flag : {kFlagName, kFlagComment}) {
        if ((h[3] & flag) == 0) continue;
        static constexpr uint8_t kZero[] = {0};
        uint64_t end = 0;
        if (!r.Find(p, p + 64 * 1024, kZero, 1, end)) return false;
        p = end + 1;
    }
    if ((h[3] & kFlagHeaderCrc) != 0) p += 2;
    stream = p;
    return true;
}

enum class Member { None, Whole, Broken };

// Follows the member at `at`; `end` is where it ends (Whole) or where its bytes stopped holding.
Member FollowMember(CarveReader& r, uint64_t at, uint64_t& end) {
    uint64_t p = 0;
    if (!SkipHeader(r, at, p)) return Member::None;
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return Member::None;
    std::vector<uint8_t> out(256 * 1024);
    uLong crc = crc32(0, nullptr, 0);
    uint64_t produced = 0;
    int status = Z_OK;
    constexpr size_t kSpan = 256 * 1024;
    while (status == Z_OK) {
        size_t span = kSpan;
        const uint8_t* in = r.At(p, span);
        while (in == nullptr && span > 1) in = r.At(p, span /= 2);
        if (in == nullptr) break;
        z.next_in = const_cast<Bytef*>(in);
        z.avail_in = static_cast<uInt>(span);
        while (z.avail_in > 0 && status == Z_OK) {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            status = inflate(&z, Z_NO_FLUSH);
            const size_t got = out.size() - z.avail_out;
            crc = crc32(crc, out.data(), static_cast<uInt>(got));
            produced += got;
        }
        p += span - z.avail_in;
    }
    inflateEnd(&z);
    end = p;
    uint32_t storedCrc = 0, storedLength = 0;
    if (status != Z_STREAM_END || !r.Le32(p, storedCrc) || !r.Le32(p + 4, storedLength))
        return p - at > kLeastBroken ? Member::Broken : Member::None;
    if (storedCrc != crc || storedLength != static_cast<uint32_t>(produced)) return Member::Broken;
    end = p + 8;
    return Member::Whole;
}

}  // namespace

CarvedFile WalkGzip(CarveReader& r) {
    uint64_t at = 0;
    for (;;) {
        uint64_t end = 0;
        const Member m = FollowMember(r, at, end);
        if (m == Member::None) return at == 0 ? NotAFile() : WholeFile(at, "gz");
        if (m == Member::Broken) return BrokenFile(at == 0 ? end : at, "gz");
        at = end;
    }
}
