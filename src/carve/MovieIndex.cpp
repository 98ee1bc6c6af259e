/*
 * Turns a movie's "moov" box into samples sorted by file offset, and tests a sample's bytes
 * against its NAL lengths. ReadMovieIndex descends through nested ForEachBox calls to "stbl",
 * where ReadSampleTable gathers pointers into the caller's buffer and AddSamples expands them into
 * samples. A false return at any level ends the whole walk, so one track with a bad table rejects
 * the movie. CheckSample needs only a track's length size and a callback that reads the sample.
 */
#include "carve/MovieIndex.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

uint32_t Be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

uint64_t Be64(const uint8_t* p) {
    return uint64_t{Be32(p)} << 32 | Be32(p + 4);
}

// The boxes inside [begin, end): calls take(type, payload, payloadLength) for each; false
// where a box's size runs past `end`.
template <class Take>
bool ForEachBox(const uint8_t* begin, const uint8_t* end, Take take) {
    for (const uint8_t* at = begin; at < end;) {
        if (end - at < 8) return false;
        uint64_t size = Be32(at);
        size_t header = 8;
        // A size of 1 puts the real 64-bit size after the type, making the header 16 bytes; 0
        // stretches the box to `end`.
        if (size == 1) {
            if (end - at < 16) return false;
            size = Be64(at + 8);
            header = 16;
        } else if (size == 0) {
            size = static_cast<uint64_t>(end - at);
        }
        // A size below the header would wrap the payload length, and one of zero would never
        // advance. Comparing with the bytes left avoids forming a pointer past `end`.
        if (size < header || size > static_cast<uint64_t>(end - at)) return false;
        const std::string_view type(reinterpret_cast<const char*>(at + 4), 4);
        if (!take(type, at + header, static_cast<size_t>(size - header))) return false;
        at += size;
    }
    return true;
}

// A full box's table: its entry count after the version and flags, and the entries, each
// `entryBytes` long; false where they do not fit.
bool Table(const uint8_t* p, size_t length, size_t skip, size_t entryBytes, uint32_t& count) {
    if (length < skip + 4) return false;
    count = Be32(p + skip);
    // Dividing the room left avoids overflow in a product: 40 bytes with `skip` 4 and 12-byte
    // entries leave 32, so at most 2 entries fit.
    return count <= kMostMovieSamples && (length - skip - 4) / entryBytes >= count;
}

// The NAL length size an H.264 ("avcC") or HEVC ("hvcC") sample description gives.
uint8_t NalLengthSize(const uint8_t* stsd, size_t length) {
    // The type is searched for in the raw bytes, so the sample entry around it needs no parsing.
    // The low two bits hold the length size minus one: 3 means 4 bytes. With neither type found, 0
    // switches CheckSample off for the track.
    const std::string_view bytes(reinterpret_cast<const char*>(stsd), length);
    if (const size_t at = bytes.find("avcC"); at != std::string_view::npos && at + 9 <= length)
        return static_cast<uint8_t>((stsd[at + 8] & 3) + 1);
    if (const size_t at = bytes.find("hvcC"); at != std::string_view::npos && at + 26 <= length)
        return static_cast<uint8_t>((stsd[at + 25] & 3) + 1);
    return 0;
}

// The pointers borrow the "moov" buffer and are valid only while it lives. Null `offsets` or
// `runs` means the box was not met; null `sizes` means `uniformSize` applies to every sample.
struct SampleTable {
    uint8_t nalLengthSize = 0;
    uint32_t uniformSize = 0;
    uint32_t sampleCount = 0;
    const uint8_t* sizes = nullptr;
    uint32_t chunkCount = 0;
    const uint8_t* offsets = nullptr;
    bool wideOffsets = false;
    uint32_t runCount = 0;
    const uint8_t* runs = nullptr;  // stsc: first chunk, samples per chunk, description
};

bool ReadSampleTable(const uint8_t* p, size_t length, SampleTable& t) {
    return ForEachBox(p, p + length, [&](std::string_view type, const uint8_t* b, size_t n) {
        if (type == "stsd") {
            t.nalLengthSize = NalLengthSize(b, n);
        } else if (type == "stsz") {
            if (n < 12) return false;
            t.uniformSize = Be32(b + 4);
            t.sampleCount = Be32(b + 8);
            // With a uniform size no table length bounds the count, so the cap must be tested
            // here.
            if (t.sampleCount > kMostMovieSamples) return false;
            if (t.uniformSize == 0) {
                if ((n - 12) / 4 < t.sampleCount) return false;
                t.sizes = b + 12;
            }
        } else if (type == "stsc") {
            if (!Table(b, n, 4, 12, t.runCount)) return false;
            t.runs = b + 8;
        } else if (type == "stco" || type == "co64") {
            t.wideOffsets = type == "co64";
            if (!Table(b, n, 4, t.wideOffsets ? 8 : 4, t.chunkCount)) return false;
            t.offsets = b + 8;
        } else if (type == "stz2") {
            return false;  // compact sizes: not read, so no index to trust
        }
        return true;
    });
}

// The samples of one track, chunk by chunk, where stsc and stsz say they lie.
bool AddSamples(const SampleTable& t, uint16_t track, std::vector<MovieSample>& samples) {
    if (t.offsets == nullptr || t.runs == nullptr || t.sampleCount == 0 || t.runCount == 0)
        return false;
    uint32_t sample = 0;
    for (uint32_t run = 0; run < t.runCount; ++run) {
        const uint8_t* r = t.runs + size_t{run} * 12;
        const uint32_t first = Be32(r);
        const uint32_t perChunk = Be32(r + 4);
        // A run lasts until the next run's first chunk, the last one through the final chunk: with
        // 5 chunks, runs starting at 1 and 4 cover 1 to 3 and 4 to 5.
        const uint32_t next = run + 1 < t.runCount ? Be32(r + 12) : t.chunkCount + 1;
        // Chunks count from 1, so 0 would index before the table; the bound on `next` keeps offset
        // reads inside it.
        if (first == 0 || next < first || next > t.chunkCount + 1) return false;
        for (uint32_t chunk = first; chunk < next; ++chunk) {
            const uint8_t* o = t.offsets + size_t{chunk - 1} * (t.wideOffsets ? 8 : 4);
            // Samples lie back to back in a chunk: sizes 300 and 200 in a chunk at 1000 give
            // offsets 1000 and 1300.
            uint64_t at = t.wideOffsets ? Be64(o) : Be32(o);
            for (uint32_t k = 0; k < perChunk; ++k, ++sample) {
                // A last chunk said to hold more samples than the sizes count holds those.
                if (sample >= t.sampleCount) return true;
                // `samples` is shared by the tracks, so this caps their total.
                if (samples.size() >= kMostMovieSamples) return false;
                const uint32_t size =
                    t.sizes != nullptr ? Be32(t.sizes + size_t{sample} * 4) : t.uniformSize;
                samples.push_back({at, size, track});
                at += size;
            }
        }
    }
    return sample == t.sampleCount;
}

}  // namespace

bool ReadMovieIndex(const uint8_t* moov, size_t length, MovieIndex& index) {
    index = {};
    if (length < 8 || std::memcmp(moov + 4, "moov", 4) != 0) return false;
    const uint64_t size = Be32(moov);
    // Sizes 0 and 1, the special forms ForEachBox accepts, are refused for the outer box.
    if (size < 8 || size > length) return false;
    const auto inside = [](const uint8_t* b, size_t n, std::string_view want, auto then) {
        return ForEachBox(b, b + n, [&](std::string_view type, const uint8_t* p, size_t m) {
            return type != want || then(p, m);
        });
    };
    const bool held = ForEachBox(
        moov + 8, moov + size, [&](std::string_view type, const uint8_t* trak, size_t n) {
            if (type != "trak") return true;
            return inside(trak, n, "mdia", [&](const uint8_t* mdia, size_t m) {
                return inside(mdia, m, "minf", [&](const uint8_t* minf, size_t k) {
                    return inside(minf, k, "stbl", [&](const uint8_t* stbl, size_t j) {
                        SampleTable table;
                        if (!ReadSampleTable(stbl, j, table)) return false;
                        // Taken before the push, so it is the position of this track's own entry.
                        const auto track = static_cast<uint16_t>(index.tracks.size());
                        index.tracks.push_back({table.nalLengthSize});
                        return AddSamples(table, track, index.samples);
                    });
                });
            });
        });
    if (!held || index.samples.empty()) return false;
    std::sort(index.samples.begin(), index.samples.end(),
              [](const MovieSample& a, const MovieSample& b) { return a.offset < b.offset; });
    return true;
}

SampleCheck CheckSample(const MovieTrack& track, uint32_t size, const SampleBytes& read) {
    SampleCheck check;
    const size_t n = track.nalLengthSize;
    if (n == 0) return check;
    for (uint64_t at = 0; at < size;) {
        uint8_t bytes[5] = {};
        uint64_t length = 0;
        // Reads the length and the first NAL byte together; a length size of at most 4 fits the
        // 5-byte buffer.
        const bool read5 = at + n + 1 <= size && read(at, n + 1, bytes);
        for (size_t k = 0; read5 && k < n; ++k) length = length << 8 | bytes[k];
        // A NAL unit's first bit is zero in both codecs, and it is never empty.
        if (!read5 || length == 0 || (bytes[n] & 0x80) != 0 || at + n + length > size) {
            check.holds = false;
            check.failedAt = at;
            return check;
        }
        // Only the length and NAL header are vouched for, not the payload. With 4-byte lengths and
        // size 30, a length of 10 at 0 leads to 14, and 12 there ends exactly at 30, leaving
        // `heldTo` at 19.
        check.heldTo = at + n + 1;
        at += n + length;
    }
    return check;
}
