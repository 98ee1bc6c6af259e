#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "volume/RequestPart.h"

// The few bytes of many files that the content checks look at, read in the order of the disk,
// pieces that lie near each other in one request: a card reader answers a request in about
// the time it sends 40 KB, so reading the few KiB between two pieces costs less than asking
// twice. A piece that is only worth reading where it lies near another (a file's last bytes:
// a camera writes its photos back to back, so one's end lies just before the next one's head)
// is left unread where it does not. Written once for every volume, which provides
// bytesPerSector and ReadScatteredSectors (no read-ahead: the pieces lie far apart; told the
// parts of each request that hold pieces, so that a request the page cache holds already
// costs the copy of those parts, not of the bytes between them).

struct ContentPiece {
    uint64_t sector = 0;    // the sector that holds its first byte
    uint32_t skip = 0;      // where in that sector it begins
    size_t length = 0;      // how many bytes it is
    bool placed = false;    // false: its bytes do not lie one after another, it is read alone
    bool optional = false;  // read only within a request made for another piece
    int slot = 0;           // the caller's
};

// Pieces at most this far apart are read in one request, and a request holds at most
// CONTENT_REQUEST_MAX_BYTES.
inline constexpr uint64_t CONTENT_MERGE_GAP_BYTES = 32 * 1024;
inline constexpr uint64_t CONTENT_REQUEST_MAX_BYTES = 1024 * 1024;
// Parts of a request at most this far apart are copied as one from the page cache: a read
// costs about what copying a few KiB does.
inline constexpr size_t CONTENT_PART_GAP_BYTES = 4096;

namespace content_reads {

inline uint64_t EndSector(const ContentPiece& p, uint64_t sectorBytes) {
    return p.sector + (p.skip + p.length + sectorBytes - 1) / sectorBytes;
}

// The pieces from `first` on that one request takes: the next ones while they lie near the
// request's end and keep it within its bound. `needed` says whether any of them is not
// optional, `endSector` where the request ends.
inline size_t RequestEnd(const std::vector<ContentPiece>& pieces, size_t first,
                         uint64_t sectorBytes, bool& needed, uint64_t& endSector) {
    const uint64_t gap = CONTENT_MERGE_GAP_BYTES / sectorBytes;
    const uint64_t most = std::max<uint64_t>(CONTENT_REQUEST_MAX_BYTES / sectorBytes, 1);
    const uint64_t start = pieces[first].sector;
    endSector = EndSector(pieces[first], sectorBytes);
    needed = !pieces[first].optional;
    size_t next = first + 1;
    for (; next < pieces.size() && pieces[next].placed; ++next) {
        const ContentPiece& p = pieces[next];
        const uint64_t end = std::max(endSector, EndSector(p, sectorBytes));
        if (p.sector > endSector + gap || end - start > most) break;
        endSector = end;
        needed = needed || !p.optional;
    }
    return next;
}

// The parts of a request from sector `start` that hold pieces [first, end), near ones as one;
// empty where they cover the whole request.
inline void RequestParts(const std::vector<ContentPiece>& pieces, size_t first, size_t end,
                         uint64_t start, uint64_t endSector, uint64_t sectorBytes,
                         std::vector<RequestPart>& parts) {
    parts.clear();
    for (size_t k = first; k < end; ++k) {
        const size_t from = static_cast<size_t>((pieces[k].sector - start) * sectorBytes);
        const size_t to =
            static_cast<size_t>((EndSector(pieces[k], sectorBytes) - start) * sectorBytes);
        if (!parts.empty() &&
            from <= parts.back().offset + parts.back().length + CONTENT_PART_GAP_BYTES) {
            RequestPart& last = parts.back();
            last.length = std::max(last.length, to - last.offset);
            continue;
        }
        parts.push_back({from, to - from});
    }
    if (parts.size() == 1 && parts[0].length == (endSector - start) * sectorBytes) parts.clear();
}

}  // namespace content_reads

// The pieces sorted by their place, read one request at a time: Next calls take(piece,
// bytes) for each piece of the next request, in the order of the disk, with its `length`
// bytes; bytes is nullptr for a piece that was not read: one not placed, an optional one far
// from the others, or one whose request failed (so that an unreadable sector costs only the
// files it lies in, which the caller reads alone).
template <class Volume>
class ContentReader {
  public:
    ContentReader(Volume& v, std::vector<ContentPiece> pieces) : v_(v), pieces_(std::move(pieces)) {
        std::sort(pieces_.begin(), pieces_.end(), [](const ContentPiece& a, const ContentPiece& b) {
            if (a.placed != b.placed) return a.placed;
            return a.sector != b.sector ? a.sector < b.sector : a.slot < b.slot;
        });
        if (v_.bytesPerSector == 0) next_ = pieces_.size();
    }

    bool Done() const { return next_ == pieces_.size(); }

    // One request's pieces; false when none were left.
    template <class Take>
    bool Next(Take take) {
        if (Done()) return false;
        if (!pieces_[next_].placed) {
            take(pieces_[next_++], nullptr);
            return true;
        }
        const uint64_t sectorBytes = v_.bytesPerSector;
        bool needed = false;
        uint64_t endSector = 0;
        const size_t end =
            content_reads::RequestEnd(pieces_, next_, sectorBytes, needed, endSector);
        const uint64_t start = pieces_[next_].sector;
        bool read = false;
        if (needed) {
            request_.resize(static_cast<size_t>((endSector - start) * sectorBytes));
            content_reads::RequestParts(pieces_, next_, end, start, endSector, sectorBytes, parts_);
            read = v_.ReadScatteredSectors(start, static_cast<uint32_t>(endSector - start),
                                           request_.data(), parts_) == 0;
        }
        for (; next_ < end; ++next_) {
            const ContentPiece& p = pieces_[next_];
            take(p, read ? request_.data() + (p.sector - start) * sectorBytes + p.skip : nullptr);
        }
        return true;
    }

  private:
    Volume& v_;
    std::vector<ContentPiece> pieces_;
    size_t next_ = 0;
    std::vector<uint8_t> request_;    // reused from request to request
    std::vector<RequestPart> parts_;  // so are the parts of it the pieces lie in
};
