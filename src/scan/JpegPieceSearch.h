#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "carve/JpegDecodeCheck.h"
#include "scan/ClusterOwners.h"
#include "scan/ContentCheck.h"
#include "scan/ContentType.h"
#include "scan/EntryChecks.h"
#include "scan/FoundEntryArray.h"
#include "scan/OpenClusters.h"
#include "scan/RatingReason.h"
#include "scan/ScanState.h"

// A deleted photo whose chain is gone and whose clusters, read as recovery would, do not decode
// whole: another file (one no entry names any more, so nothing claimed its clusters) lay in
// its gap. The photo is decoded to the first cluster where its data stops being its own; its
// first piece ends there or a few clusters before (the decoder notices a little after the
// break). The rest is looked for among the free clusters after that point that nobody else
// claims, as one more run of them (two pieces, the common case), with the first gap lengths
// in order: a continuation must end with the end-of-image mark exactly where the entry's size
// puts it (one sector read per gap), and only one that decodes to the end is kept. A photo
// put together so is good, its reason naming its pieces; so is one whose pieces decode as they
// are, or that decodes whole where it lies. One whose first cluster does not decode is left as
// it was rated: the decoder does not take it, no piece is missing. The search is bounded per
// photo (prefixes, gaps, decodes) and in all (bytes decoded).

namespace jpeg_pieces {

inline constexpr uint64_t kMaxPhotoBytes = uint64_t{64} << 20;
inline constexpr uint64_t kTotalDecodedBytes = uint64_t{2} << 30;
inline constexpr uint64_t kPrefixesTried = 8;  // first pieces ending this many clusters before
inline constexpr uint64_t kGapsTried = 4096;   // continuations per first piece
inline constexpr int kDecodesPerPhoto = 24;
// Photos read before they are decoded together, and the bytes they may hold; they are decoded
// on threads of their own, each taking the next photo not yet taken, so that a large photo does
// not hold the others up.
inline constexpr size_t kDecodedTogether = 256;
inline constexpr uint64_t kBatchBytes = uint64_t{128} << 20;
inline constexpr unsigned kMostDecodeThreads = 8;

}  // namespace jpeg_pieces

template <class Volume>
class JpegPieceSearch {
  public:
    JpegPieceSearch(Volume& v, ScanState& s, const ClusterOwners& owners)
        : v_(v), s_(s), open_(v, owners), jpeg_(ContentTypeOfName("photo.jpg")) {}

    // Whether a photo was put together.
    bool Run() {
        const uint64_t clusterBytes = uint64_t{v_.bytesPerSector} * v_.sectorsPerCluster;
        if (clusterBytes == 0) return false;
        std::vector<Photo> batch;
        uint64_t batchBytes = 0;
        for (int i = 1; i < s_.entries.GetSize(); ++i) {
            if (decoded_ >= jpeg_pieces::kTotalDecodedBytes) break;
            if (!Wanted(s_.entries[i])) continue;
            Photo photo = Read(i, clusterBytes);
            if (photo.bytes.empty()) continue;
            batchBytes += photo.bytes.size();
            batch.push_back(std::move(photo));
            if (batch.size() == jpeg_pieces::kDecodedTogether ||
                batchBytes >= jpeg_pieces::kBatchBytes) {
                SearchAll(batch, clusterBytes);
                batch.clear();
                batchBytes = 0;
            }
        }
        SearchAll(batch, clusterBytes);
        return accepted_;
    }

  private:
    // Photos read from their start by the volume's rule, or over the pieces given them, that
    // are not known good already.
    bool Wanted(const FoundEntry& e) const {
        if (e.kind != KIND_FILE || e.size < 4 || e.size > jpeg_pieces::kMaxPhotoBytes) return false;
        if (e.startGuess == START_CARVED || e.startCluster < 2) return false;
        if (e.startCluster >= v_.clusterLimit || !v_.IsFreeCluster(e.startCluster)) return false;
        // Good ones whose end was looked at are whole; those whose end was not may not be.
        if (e.rating == RATING_GOOD && !e.pieces.Given() && e.reason != REASON_CONTENT_BEGINS)
            return false;
        if (e.rating == RATING_LOST || e.reason == REASON_CONTENT_MISMATCH) return false;
        if (ContentTypeOfName(std::string_view(e.name)) != jpeg_) return false;
        // One begun inside a cluster cannot be given pieces, which are whole clusters.
        const FileLayout<Volume> layout(v_, e);
        if (layout.BeginsInsideCluster()) return false;
        return e.pieces.Given() || !layout.Exact();
    }

    // A photo as recovery reads it now: its clusters, its bytes, and how far they decode.
    struct Photo {
        int index;
        std::vector<uint32_t> clusters;
        std::vector<uint8_t> bytes;
        JpegDecode first;
    };

    Photo Read(int index, uint64_t clusterBytes) {
        const FoundEntry& e = s_.entries[index];
        const uint64_t n = (e.size + clusterBytes - 1) / clusterBytes;
        Photo photo{index, ReadOrder(e, index, n), {}, {}};
        if (photo.clusters.size() != n || !ReadClusters(e, photo.clusters, photo.bytes))
            photo.bytes.clear();
        return photo;
    }

    // Decodes the photos read on threads of their own (the volume is read on this one only),
    // then looks for the pieces of those that do not decode whole, one after another.
    void SearchAll(std::vector<Photo>& photos, uint64_t clusterBytes) {
        if (photos.empty()) return;
        for (const Photo& p : photos) decoded_ += p.bytes.size();
        std::atomic<size_t> next{0};
        const auto decode = [&photos, &next] {
            for (size_t k = next++; k < photos.size(); k = next++)
                photos[k].first = DecodeJpeg(photos[k].bytes.data(), photos[k].bytes.size());
        };
        const unsigned threads = std::clamp<unsigned>(std::thread::hardware_concurrency(), 1,
                                                      jpeg_pieces::kMostDecodeThreads);
        std::vector<std::thread> pool;
        for (unsigned t = 1; t < std::min<size_t>(threads, photos.size()); ++t)
            pool.emplace_back(decode);
        decode();
        for (std::thread& t : pool) t.join();
        for (const Photo& p : photos) Search(p, clusterBytes);
    }

    void Search(const Photo& photo, uint64_t clusterBytes) {
        FoundEntry& e = s_.entries[photo.index];
        const int index = photo.index;
        const std::vector<uint32_t>& clusters = photo.clusters;
        const std::vector<uint8_t>& bytes = photo.bytes;
        const JpegDecode& first = photo.first;
        const uint64_t n = clusters.size();
        if (first.whole) {
            Accept(e, clusters);
            return;
        }
        const uint64_t broke = std::min<uint64_t>(first.decoded / clusterBytes, n - 1);
        // Its own first cluster does not decode: no piece is missing, the photo is one the
        // decoder does not take (or no photo at all), which is not this search's to judge.
        if (broke == 0) return;
        decodes_ = 0;
        marks_.clear();
        for (uint64_t cut = broke; cut >= 1 && broke - cut < jpeg_pieces::kPrefixesTried; --cut) {
            std::vector<uint32_t> found;
            if (Continue(e, index, clusters, cut, bytes, clusterBytes, found)) {
                Accept(e, found);
                return;
            }
            if (decodes_ >= jpeg_pieces::kDecodesPerPhoto) break;
        }
        e.rating = RATING_FAIR;
        e.reason = REASON_PIECES_NOT_DECODED;
        e.reasonValue = static_cast<uint32_t>(std::min<uint64_t>(first.decoded, UINT32_MAX));
    }

    // The clusters recovery reads now: the pieces, else the free ones from the start that
    // nobody else claims.
    std::vector<uint32_t> ReadOrder(const FoundEntry& e, int index, uint64_t n) const {
        std::vector<uint32_t> clusters;
        if (e.pieces.Given()) {
            for (const ClusterPiece& p : e.pieces.Runs())
                for (uint32_t k = 0; k < p.count && clusters.size() < n; ++k)
                    clusters.push_back(p.first + k);
            return clusters;
        }
        return OpenAfter(e.startCluster, index, n, n);
    }

    // Up to `want` open clusters from `from` on, looking at no more than `want` + `slack`
    // clusters past the used ones.
    std::vector<uint32_t> OpenAfter(uint64_t from, int index, uint64_t want, uint64_t slack) const {
        return open_.From(from, index, want, want + slack + jpeg_pieces::kGapsTried);
    }

    // The photo's first `cut` clusters, then `n - cut` of the open clusters after them, at
    // each gap in turn: true with `found` when one decodes whole.
    bool Continue(const FoundEntry& e, int index, const std::vector<uint32_t>& clusters,
                  uint64_t cut, const std::vector<uint8_t>& bytes, uint64_t clusterBytes,
                  std::vector<uint32_t>& found) {
        const uint64_t rest = clusters.size() - cut;
        if (e.size < cut * clusterBytes + 2) return false;  // the mark lies in the first piece
        const std::vector<uint32_t> open =
            OpenAfter(uint64_t{clusters[cut - 1]} + 1, index, rest + jpeg_pieces::kGapsTried,
                      jpeg_pieces::kGapsTried);
        // The end-of-image mark's two bytes: which cluster of the rest holds each, and where.
        const uint64_t markAt = e.size - 2 - cut * clusterBytes;
        std::vector<uint8_t> candidate(
            bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut * clusterBytes));
        for (uint64_t gap = 1; gap + rest <= open.size(); ++gap) {
            if (open[gap - 1] == clusters[cut] && gap == 1) continue;  // what was read already
            if (!EndsWithMark(e, open, gap, markAt, clusterBytes)) continue;
            found.assign(clusters.begin(), clusters.begin() + static_cast<std::ptrdiff_t>(cut));
            found.insert(found.end(), open.begin() + static_cast<std::ptrdiff_t>(gap - 1),
                         open.begin() + static_cast<std::ptrdiff_t>(gap - 1 + rest));
            std::vector<uint8_t> tail;
            const std::vector<uint32_t> restClusters(
                found.begin() + static_cast<std::ptrdiff_t>(cut), found.end());
            FoundEntry part = e;
            part.size = e.size - cut * clusterBytes;
            if (!ReadClusters(part, restClusters, tail)) continue;
            candidate.resize(static_cast<size_t>(cut * clusterBytes));
            candidate.insert(candidate.end(), tail.begin(), tail.end());
            if (Decode(candidate).whole) return true;
            if (++decodes_ >= jpeg_pieces::kDecodesPerPhoto ||
                decoded_ >= jpeg_pieces::kTotalDecodedBytes)
                return false;
        }
        return false;
    }

    // Whether bytes FF D9 stand at `markAt` (counted from the first of the rest) when the
    // rest is read from open[gap - 1] on. Each byte is looked at once per photo, whatever the
    // first piece it is tried after.
    bool EndsWithMark(const FoundEntry& e, const std::vector<uint32_t>& open, uint64_t gap,
                      uint64_t markAt, uint64_t clusterBytes) {
        const uint8_t mark[2] = {0xFF, 0xD9};
        for (uint64_t k = 0; k < 2; ++k) {
            const uint64_t at = markAt + k;
            const uint32_t cluster = open[gap - 1 + at / clusterBytes];
            const uint64_t key = uint64_t{cluster} << 1 | k;
            auto known = marks_.find(key);
            if (known == marks_.end()) {
                FoundEntry one = e;
                one.size = clusterBytes;
                std::vector<uint8_t> byte;
                const bool holds =
                    ReadClusters(one, {cluster}, byte, at % clusterBytes, 1) && byte[0] == mark[k];
                known = marks_.emplace(key, holds).first;
            }
            if (!known->second) return false;
        }
        return true;
    }

    bool ReadClusters(const FoundEntry& e, const std::vector<uint32_t>& clusters,
                      std::vector<uint8_t>& bytes, uint64_t offset = 0, size_t length = 0) {
        return open_.Read(e, clusters, bytes, offset, length);
    }

    static std::vector<ClusterPiece> Runs(const std::vector<uint32_t>& clusters) {
        return OpenClusters<Volume>::Runs(clusters);
    }

    JpegDecode Decode(const std::vector<uint8_t>& bytes) {
        decoded_ += bytes.size();
        return DecodeJpeg(bytes.data(), bytes.size());
    }

    void Accept(FoundEntry& e, const std::vector<uint32_t>& clusters) {
        s_.entries.SetPieces(e, Runs(clusters));
        e.rating = RATING_GOOD;
        e.reason = REASON_PIECES_DECODED;
        accepted_ = true;
    }

    Volume& v_;
    ScanState& s_;
    OpenClusters<Volume> open_;
    const int jpeg_;
    uint64_t decoded_ = 0;
    int decodes_ = 0;
    bool accepted_ = false;
    std::unordered_map<uint64_t, bool> marks_;  // (cluster, byte of the mark) -> it stands there
};

// Whether a photo was put together from pieces.
template <class Volume>
bool SearchJpegPieces(Volume& v, ScanState& s, const ClusterOwners& owners) {
    return JpegPieceSearch<Volume>(v, s, owners).Run();
}
