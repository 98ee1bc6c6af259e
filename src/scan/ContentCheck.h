#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "scan/ContentType.h"
#include "scan/FoundEntry.h"

// Reads what recovery would write at the start and at the end of a file, and asks whether it
// is of the type its name promises. Written once for every volume; a FAT Volume provides
// bytesPerSector, sectorsPerCluster, firstDataSector and ReadScatteredSectors (a read past the
// sector cache, without read-ahead: these reads lie far apart).

// Bytes [offset, offset + length) of a file whose clusters follow each other from `start`;
// false when a sector could not be read (`bytes` then holds nothing of use).
template <class Volume>
bool ReadContiguousBytes(Volume& v, uint32_t start, uint64_t offset, size_t length,
                         std::vector<uint8_t>& bytes) {
    const uint64_t sectorBytes = v.bytesPerSector;
    if (sectorBytes == 0 || start < 2) return false;
    const uint64_t fileSector = uint64_t{start - 2} * v.sectorsPerCluster + v.firstDataSector;
    const uint64_t first = offset / sectorBytes;
    const uint64_t last = (offset + length + sectorBytes - 1) / sectorBytes;
    const uint64_t count = last - first;
    if (count == 0 || count > UINT16_MAX || fileSector + last > UINT32_MAX) return false;
    // Read in place: the caller's buffer is reused from one file to the next.
    bytes.resize(static_cast<size_t>(count * sectorBytes));
    if (v.ReadScatteredSectors(static_cast<uint32_t>(fileSector + first),
                               static_cast<uint16_t>(count), bytes.data()) != 0)
        return false;
    const auto skip = static_cast<std::ptrdiff_t>(offset - first * sectorBytes);
    bytes.erase(bytes.begin(), bytes.begin() + skip);
    bytes.resize(length);
    return true;
}

// How many sectors of the file's first `length` bytes (in its first cluster) do not read, each
// read on its own: what a failed read of its head cost.
template <class Volume>
uint32_t UnreadableHeadSectors(Volume& v, uint32_t start, size_t length) {
    const uint64_t sectorBytes = v.bytesPerSector;
    if (sectorBytes == 0) return 0;
    std::vector<uint8_t> sector;
    uint32_t failed = 0;
    for (uint64_t at = 0; at < length; at += sectorBytes)
        if (!ReadContiguousBytes(v, start, at, static_cast<size_t>(sectorBytes), sector)) ++failed;
    return failed;
}

// How many of the file's first bytes the checks look at: as far as they lie in its first
// cluster.
template <class Volume>
size_t HeadLength(const Volume& v, uint64_t size) {
    const uint64_t clusterBytes = uint64_t{v.bytesPerSector} * v.sectorsPerCluster;
    return static_cast<size_t>(std::min<uint64_t>({size, CONTENT_HEAD_BYTES, clusterBytes}));
}

// The first bytes of the file, as far as they lie in its first cluster.
template <class Volume>
bool ReadHead(Volume& v, uint32_t start, uint64_t size, std::vector<uint8_t>& head) {
    return ReadContiguousBytes(v, start, 0, HeadLength(v, size), head);
}

// The bytes of a FAT record's first cluster before it begins: a file or directory of a tree
// written with smaller clusters than today's may begin inside one, where its first sector
// lies; any other begins at 0.
template <class Volume>
uint64_t InClusterOffset(const Volume& v, const FoundEntry& e) {
    if (e.startCluster < 2 || v.sectorsPerCluster == 0) return 0;
    const uint64_t first = uint64_t{e.startCluster - 2} * v.sectorsPerCluster + v.firstDataSector;
    if (e.firstSector <= first || e.firstSector >= first + v.sectorsPerCluster) return 0;
    return (e.firstSector - first) * v.bytesPerSector;
}

// The clusters the recovery of a found file reads, and its bytes as recovery writes them. On
// FAT a file is "good" only when the clusters from its start on are all free, and recovery then
// reads them in that order: the file is that one run. A file given its pieces is read over
// them. A file of a tree written with smaller clusters than today's may begin inside its first
// cluster: its first sector says where, and its bytes run on from there (recovery reads from
// that sector too). A volume whose files lie elsewhere specialises this (ExfatFileLayout.h).
template <class Volume>
class FileLayout {
  public:
    FileLayout(Volume& v, const FoundEntry& e)
        : v_(v),
          start_(e.startCluster),
          size_(e.size),
          pieces_(e.pieces),
          head_(pieces_.Given() ? 0 : InClusterOffset(v, e)) {}

    // Calls add(first, end) for each run of clusters in file order, `end` one past its last.
    template <class Add>
    void ForEachRun(Add add) const {
        const uint64_t clusterBytes = uint64_t{v_.bytesPerSector} * v_.sectorsPerCluster;
        if (clusterBytes == 0 || size_ == 0) return;
        if (pieces_.Given()) {
            for (const ClusterPiece& p : pieces_.Runs())
                add(uint64_t{p.first}, uint64_t{p.first} + p.count);
            return;
        }
        add(uint64_t{start_}, start_ + (head_ + size_ + clusterBytes - 1) / clusterBytes);
    }

    // Whether the runs are the file's own (its pieces), not the volume's guess from its start.
    bool Exact() const { return pieces_.Given(); }

    // Whether the file begins inside its first cluster (and so can be given no pieces).
    bool BeginsInsideCluster() const { return head_ != 0; }

    // Bytes [offset, offset + length) of the file; false when they cannot be read.
    bool Read(uint64_t offset, size_t length, std::vector<uint8_t>& bytes) {
        if (!pieces_.Given()) return ReadContiguousBytes(v_, start_, head_ + offset, length, bytes);
        const uint64_t clusterBytes = uint64_t{v_.bytesPerSector} * v_.sectorsPerCluster;
        if (clusterBytes == 0) return false;
        bytes.resize(length);
        // As much at a time as lies in one piece, in requests the sector reads take.
        const uint64_t most =
            uint64_t{UINT16_MAX} * v_.bytesPerSector / clusterBytes * clusterBytes;
        for (uint64_t at = offset; at < offset + length;) {
            uint64_t first = 0;
            uint64_t within = 0;
            const size_t left = static_cast<size_t>(offset + length - at);
            uint64_t inPiece = 0;
            if (!PlaceInPieces(at, 1, first, within, &inPiece)) return false;
            const auto take = static_cast<size_t>(
                std::min<uint64_t>({inPiece, left, most - within % clusterBytes}));
            const uint64_t skip = within / clusterBytes;
            if (!ReadContiguousBytes(v_, static_cast<uint32_t>(first + skip), within % clusterBytes,
                                     take, part_))
                return false;
            std::copy(part_.begin(), part_.end(),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at - offset));
            at += take;
        }
        return true;
    }

    // The sector that holds byte `offset` of the file, where its bytes [offset, offset +
    // length) lie one after another on the disk from there; false where they do not.
    bool Place(uint64_t offset, size_t length, uint64_t& sector) const {
        const uint64_t sectorBytes = v_.bytesPerSector;
        if (start_ < 2 || sectorBytes == 0 || offset + length > size_) return false;
        uint64_t first = start_;
        uint64_t within = head_ + offset;
        if (pieces_.Given() && !PlaceInPieces(offset, length, first, within)) return false;
        sector = (first - 2) * v_.sectorsPerCluster + v_.firstDataSector + within / sectorBytes;
        return true;
    }

    // The piece's cluster where bytes [offset, offset + length) begin, `offset` within the
    // clusters from there, and the bytes from `offset` to the piece's end (`left`, where asked);
    // false where the bytes do not lie in one piece.
    bool PlaceInPieces(uint64_t offset, size_t length, uint64_t& first, uint64_t& within,
                       uint64_t* left = nullptr) const {
        const uint64_t clusterBytes = uint64_t{v_.bytesPerSector} * v_.sectorsPerCluster;
        uint64_t before = 0;  // bytes of the pieces before this one
        for (const ClusterPiece& p : pieces_.Runs()) {
            const uint64_t end = before + uint64_t{p.count} * clusterBytes;
            if (offset < end) {
                first = p.first;
                within = offset - before;
                if (left != nullptr) *left = end - offset;
                return offset + length <= end;
            }
            before = end;
        }
        return false;
    }

    // How many of the file's bytes come from the disk: all of them on FAT.
    uint64_t WrittenBytes() const { return size_; }

  private:
    Volume& v_;
    uint32_t start_;
    uint64_t size_;
    FoundPieces pieces_;
    uint64_t head_;  // InClusterOffset
    std::vector<uint8_t> part_;
};

// What a file's bytes said: WrongEnd only where the end could be looked at without another
// read; BeginsAsPromised where the type has an end mark that recovery, which reads the whole
// file anyway, checks.
enum class ContentAnswer { Agrees, BeginsAsPromised, WrongStart, WrongEnd, Unreadable, OneByte };

namespace content_check {

// Whether `bytes` hold one value throughout (and what it is).
inline bool HoldOneByte(const std::vector<uint8_t>& bytes, uint8_t& value) {
    if (bytes.empty()) return false;
    value = bytes.front();
    return std::all_of(bytes.begin(), bytes.end(), [&](uint8_t b) { return b == bytes.front(); });
}

// Bytes that read as one value at the start and the end of a file are read whole before the
// file is called lost (a file of data may hold long runs of zeros), up to kWholeBytes; a
// larger one at kSamples places spread over it, so that a damaged entry's 4 GiB over an
// empty card costs a few reads, not the card.
inline constexpr uint64_t kWholeBytes = 16 << 20;
inline constexpr uint64_t kSamples = 64;

template <class Volume>
bool WholeFileHolds(FileLayout<Volume>& file, uint64_t size, uint8_t value,
                    std::vector<uint8_t>& bytes) {
    const bool whole = size <= kWholeBytes;
    const uint64_t part = whole ? 1 << 20 : CONTENT_HEAD_BYTES;
    const uint64_t step = whole ? part : size / kSamples;
    for (uint64_t at = 0; at < size; at += step) {
        const auto length = static_cast<size_t>(std::min<uint64_t>(part, size - at));
        uint8_t seen = 0;
        if (!file.Read(at, length, bytes) || !HoldOneByte(bytes, seen) || seen != value)
            return false;
    }
    return true;
}

// A head of one value: the file is lost when its last bytes and the whole of it hold that
// value too. Such heads are few and mostly the lost files themselves, so their reads stay
// here, where the listing can say "lost".
template <class Volume>
bool IsLostToOneByte(FileLayout<Volume>& file, uint64_t size, size_t head, uint8_t value,
                     std::vector<uint8_t>& bytes) {
    if (head == size) return true;
    const size_t tail = static_cast<size_t>(std::min<uint64_t>(size, CONTENT_TAIL_BYTES));
    uint8_t last = 0;
    return file.Read(size - tail, tail, bytes) && HoldOneByte(bytes, last) && last == value &&
           WholeFileHolds(file, size, value, bytes);
}

}  // namespace content_check

// How many of a found file's first bytes the content check looks at: as far as they lie in
// its first cluster.
template <class Volume>
size_t ContentHeadBytes(const Volume& v, const FoundEntry& e) {
    return HeadLength(v, e.size);
}

// What the found file's bytes say, as recovery would write them, from its first bytes
// (`bytes`, ContentHeadBytes of them, read by the caller): one byte value throughout (`found`
// then holds it), whatever the name promises; else whether it begins as `type`, and whether
// it ends so where its last bytes are known without another read (they lie in the head, or
// past what was written, as zeros). `found` is the type the first bytes are of; `bytes` is
// the caller's buffer, reused from file to file.
template <class Volume>
ContentAnswer CheckContentOfHead(Volume& v, const FoundEntry& e, int type,
                                 std::vector<uint8_t>& bytes, int& found) {
    found = CONTENT_TYPE_NONE;
    FileLayout<Volume> file(v, e);
    const size_t head = bytes.size();
    if (head == 0) return ContentAnswer::Unreadable;
    uint8_t value = 0;
    if (content_check::HoldOneByte(bytes, value)) {
        if (content_check::IsLostToOneByte(file, e.size, head, value, bytes)) {
            found = value;
            return ContentAnswer::OneByte;
        }
        if (!file.Read(0, head, bytes)) return ContentAnswer::Unreadable;
    }
    const HeadType headType = TypeOfHead(type, bytes.data(), bytes.size());
    if (!headType.beginsAsPromised) {
        found = headType.found;
        return ContentAnswer::WrongStart;
    }
    if (!HasEndMark(type)) return ContentAnswer::Agrees;
    const size_t tail = static_cast<size_t>(std::min<uint64_t>(e.size, CONTENT_TAIL_BYTES));
    if (e.size <= head) {
        return EndsAs(type, bytes.data() + (head - tail), tail) ? ContentAnswer::Agrees
                                                                : ContentAnswer::WrongEnd;
    }
    if (e.size - tail >= file.WrittenBytes()) {
        const std::vector<uint8_t> zeros(tail, 0);
        return EndsAs(type, zeros.data(), tail) ? ContentAnswer::Agrees : ContentAnswer::WrongEnd;
    }
    return ContentAnswer::BeginsAsPromised;
}

// The same for one file on its own, reading its head first.
template <class Volume>
ContentAnswer CheckContent(Volume& v, const FoundEntry& e, int type, std::vector<uint8_t>& bytes,
                           int& found) {
    found = CONTENT_TYPE_NONE;
    const size_t head = ContentHeadBytes(v, e);
    FileLayout<Volume> file(v, e);
    if (head == 0 || !file.Read(0, head, bytes)) return ContentAnswer::Unreadable;
    return CheckContentOfHead(v, e, type, bytes, found);
}
