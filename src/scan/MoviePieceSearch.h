#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "carve/CarveSignatures.h"
#include "carve/MovieIndex.h"
#include "scan/ClusterOwners.h"
#include "scan/ContentType.h"
#include "scan/FoundEntryArray.h"
#include "scan/OpenClusters.h"
#include "scan/RatingReason.h"
#include "scan/ScanState.h"

// A deleted movie (MP4, QuickTime, 3GP) is put back together from its own index. Its first
// cluster gives the boxes before the media data; the index ("moov") lies there too, or after
// the media data, where "mdat"'s size says: it is looked for among the free clusters after the
// start that nobody claims, at the place within a cluster that offset gives. The index names
// every sample's place and size, and each H.264 or HEVC sample, read there, must be NAL units
// whose lengths end at its size. The clusters are laid out over the open clusters after the
// start, sample by sample; where a sample stops holding, the clusters after the last one that
// held are moved on by one open cluster more at a time (bounded) until that sample and the next
// few hold. How far they moved is certain; where within the clusters between the last sample
// that held and the first that did not the other file's bytes begin is not, unless only one
// cluster lies between, or one of them begins as a file does. The media data must then meet
// the index found after it. A movie whose samples all hold over its pieces is good, its
// reason naming its pieces; one whose break could not be placed exactly, or whose samples stop
// holding for good, is fair; one whose index is not found at all is lost, its media data alone
// being no movie. The open clusters are first those free ones no other found file claims; a
// movie whose samples do not hold over those is laid out again over all free clusters, the
// claims of others then marking where a gap begins.

namespace movie_pieces {

inline constexpr uint64_t kMaxMovieBytes = uint64_t{4} << 30;
inline constexpr uint64_t kMaxIndexBytes = uint64_t{64} << 20;
inline constexpr uint64_t kGapsTried = 4096;  // open clusters a piece may begin past the last
inline constexpr int kMostPieces = 64;
inline constexpr int kSamplesAhead = 4;  // checked samples that must hold past a break
inline constexpr uint64_t kTotalBytesRead = uint64_t{8} << 30;
inline constexpr uint64_t kLookupsPerStep = uint64_t{1} << 20;  // clusters looked at for one
inline constexpr uint32_t kBlockClusters = 64;                  // clusters read in one request
inline constexpr size_t kCachedBlocks = 1024;

}  // namespace movie_pieces

template <class Volume>
class MoviePieceSearch {
  public:
    MoviePieceSearch(Volume& v, ScanState& s, const ClusterOwners& owners)
        : v_(v),
          s_(s),
          open_(v, owners),
          movie_(ContentTypeOfName("clip.mp4")),
          clusterBytes_(uint64_t{v.bytesPerSector} * v.sectorsPerCluster) {}

    // Whether a movie's pieces changed.
    bool Run() {
        if (clusterBytes_ == 0) return false;
        bool changed = false;
        for (int i = 1; i < s_.entries.GetSize(); ++i) {
            if (read_ >= movie_pieces::kTotalBytesRead) break;
            if (!Wanted(i)) continue;
            // Others' claims first; where the samples do not hold around them, free clusters
            // alone (a stale entry may claim a start the movie took when it was written).
            claims_ = true;
            if (Rebuild(i)) {
                changed = true;
                continue;
            }
            if (s_.entries[i].reason != REASON_MOVIE_BROKEN) continue;
            const FoundEntry before = s_.entries[i];
            claims_ = false;
            if (Rebuild(i))
                changed = true;
            else
                s_.entries[i] = before;
        }
        return changed;
    }

  private:
    static constexpr uint32_t kNone = 0;

    bool Wanted(int index) const {
        const FoundEntry& e = s_.entries[index];
        if (e.kind != KIND_FILE || e.size < 16 || e.size > movie_pieces::kMaxMovieBytes)
            return false;
        // An entry's start is free, a carved movie's its own; both claim it themselves.
        if (!open_.Open(e.startCluster, index)) return false;
        if (e.rating == RATING_LOST || e.reason == REASON_CONTENT_MISMATCH) return false;
        return ContentTypeOfName(std::string_view(e.name)) == movie_;
    }

    // The file's clusters: the media part laid out lazily over the open clusters, the index
    // after the media data (when it lies there) fixed where it was found.
    struct Layout {
        std::vector<uint32_t> media;
        std::vector<uint32_t> tail;
        uint64_t tailFrom = UINT64_MAX;  // the file cluster the tail begins at
    };

    bool Rebuild(int index) {
        index_ = index;
        const FoundEntry& e = s_.entries[index];
        // A carved movie's length is where its boxes end, which the index after the media
        // data may put past where the walk over the clusters after its start broke off.
        carved_ = e.startGuess == START_CARVED;
        size_ = carved_ ? std::min(movie_pieces::kMaxMovieBytes,
                                   (uint64_t{v_.clusterLimit} - e.startCluster) * clusterBytes_)
                        : e.size;
        clusters_ = (size_ + clusterBytes_ - 1) / clusterBytes_;
        layout_ = {};
        layout_.media.push_back(e.startCluster);
        MovieIndex movie;
        uint64_t mdatBegin = 0, mdatEnd = 0;
        const Head head = ReadHead(movie, mdatBegin, mdatEnd);
        if (head == Head::NotAMovie) return false;
        if (head == Head::NoIndex) return RateNoIndex(index);
        if (layout_.tailFrom == UINT64_MAX) end_ = carved_ ? mdatEnd : e.size;
        clusters_ = (end_ + clusterBytes_ - 1) / clusterBytes_;
        return Check(index, movie, mdatBegin, mdatEnd);
    }

    // NotAMovie: nothing here to check it by.
    enum class Head { NotAMovie, NoIndex, Indexed };

    // The top-level boxes from the start up to the media data, and the index, before it or
    // where the media data ends.
    Head ReadHead(MovieIndex& movie, uint64_t& mdatBegin, uint64_t& mdatEnd) {
        const uint64_t size = size_;
        uint64_t at = 0;
        bool indexed = false;
        while (at + 8 <= size) {
            uint8_t h[16];
            if (!ReadFile(at, at + 16 <= size ? 16 : 8, h)) return Head::NotAMovie;
            uint64_t boxSize = Be32(h);
            uint64_t header = 8;
            if (boxSize == 1) {
                if (at + 16 > size) return Head::NotAMovie;
                boxSize = uint64_t{Be32(h + 8)} << 32 | Be32(h + 12);
                header = 16;
            } else if (boxSize == 0) {
                boxSize = size - at;
            }
            if (boxSize < header || at + boxSize > size) return Head::NotAMovie;
            if (at == 0 && std::memcmp(h + 4, "ftyp", 4) != 0) return Head::NotAMovie;
            if (std::memcmp(h + 4, "moov", 4) == 0) {
                // An index that names no sample, or one this reading does not take, leaves
                // nothing to check the media data by: the movie stays as it was rated.
                if (!ReadIndex(at, boxSize, movie)) return Head::NotAMovie;
                indexed = true;
            } else if (std::memcmp(h + 4, "mdat", 4) == 0) {
                mdatBegin = at + header;
                mdatEnd = at + boxSize;
                if (indexed) return Head::Indexed;
                // The index after the media data: where it begins is known, where it lies not.
                return mdatEnd < size ? FindTail(mdatEnd, movie) : Head::NoIndex;
            }
            at += boxSize;
        }
        return Head::NotAMovie;
    }

    bool ReadIndex(uint64_t at, uint64_t boxSize, MovieIndex& movie) {
        if (boxSize > movie_pieces::kMaxIndexBytes) return false;
        std::vector<uint8_t> bytes(static_cast<size_t>(boxSize));
        return ReadFile(at, bytes.size(), bytes.data()) &&
               ReadMovieIndex(bytes.data(), bytes.size(), movie);
    }

    // The clusters of the index that begins at byte `at`, after the media data: the first open
    // cluster after the start that holds, at the place within a cluster that offset gives, a
    // "moov" box that reads whole and whose samples all lie in the media data. A "moov" box
    // there whose index does not read ends the search: bytes that begin as the index where
    // the movie puts it are its index, and looking further would read thousands of clusters
    // for a movie nothing checks.
    Head FindTail(uint64_t at, MovieIndex& movie) {
        bool seen = false;  // a "moov" box there, whose index is not read or not this movie's
        layout_.tailFrom = at / clusterBytes_;
        uint32_t c = layout_.media.back();
        for (uint64_t looked = 0; looked < layout_.tailFrom + movie_pieces::kGapsTried; ++looked) {
            c = NextOpen(c);
            if (c == kNone) break;
            layout_.tail = {c};
            uint8_t h[8];
            if (!ReadFile(at, 8, h) || std::memcmp(h + 4, "moov", 4) != 0) continue;
            const uint64_t boxSize = Be32(h);
            if (at + boxSize > size_) continue;
            seen = true;
            if (!ReadIndex(at, boxSize, movie)) break;
            if (SamplesWithin(movie, at)) {
                end_ = carved_ ? at + boxSize : size_;
                return Head::Indexed;
            }
        }
        layout_.tail.clear();
        layout_.tailFrom = UINT64_MAX;
        return seen ? Head::NotAMovie : Head::NoIndex;
    }

    static bool SamplesWithin(const MovieIndex& movie, uint64_t mdatEnd) {
        const MovieSample& last = movie.samples.back();
        return last.offset + last.size <= mdatEnd;
    }

    // Every checked sample in the order of the file, each break moved past.
    bool Check(int index, const MovieIndex& movie, uint64_t mdatBegin, uint64_t mdatEnd) {
        uint64_t verified = mdatBegin;  // one past the last byte seen to be the movie's own
        uint64_t checked = 0;
        uint32_t doubt = 0;
        int breaks = 0;
        for (size_t k = 0; k < movie.samples.size(); ++k) {
            const MovieSample& sample = movie.samples[k];
            const MovieTrack& track = movie.tracks[sample.track];
            if (track.nalLengthSize == 0) continue;
            if (sample.offset < mdatBegin || sample.offset + sample.size > mdatEnd)
                return RateBroken(index, verified);
            const SampleCheck check = Check(sample, track);
            if (check.heldTo > 0) verified = std::max(verified, sample.offset + check.heldTo);
            if (check.holds) {
                ++checked;
                continue;
            }
            const uint64_t bad =
                (sample.offset + check.failedAt + track.nalLengthSize) / clusterBytes_;
            const uint64_t good = (verified - 1) / clusterBytes_;
            if (++breaks > movie_pieces::kMostPieces || bad <= good ||
                !MovePast(good, bad, movie, k, doubt))
                return RateBroken(index, verified);
            --k;  // read again over the clusters moved
        }
        if (checked == 0) return false;  // nothing in it to check its pieces by
        if (layout_.tailFrom != UINT64_MAX && !MeetTail(verified, doubt))
            return RateBroken(index, verified);
        return Accept(index, doubt);
    }

    SampleCheck Check(const MovieSample& sample, const MovieTrack& track) {
        return CheckSample(track, sample.size, [&](uint64_t offset, size_t length, uint8_t* out) {
            return ReadFile(sample.offset + offset, length, out);
        });
    }

    // The clusters after `good` moved on by as many open clusters as make sample `k` and the
    // next few hold.
    bool MovePast(uint64_t good, uint64_t bad, const MovieIndex& movie, size_t k, uint32_t& doubt) {
        if (!Extend(good)) return false;
        const std::vector<uint32_t> open =
            OpenAfter(layout_.media[good], bad - good + movie_pieces::kGapsTried);
        for (uint64_t gap = 1; bad - good + gap <= open.size(); ++gap) {
            if (!LayOut(good, good + 1, bad + 1, open, gap)) return false;
            if (!AheadHolds(movie, k)) continue;
            doubt += PlaceCut(good, bad, bad + 1, open, gap);
            return true;
        }
        return false;
    }

    // Clusters good + 1 .. end - 1 over `open` (open[0] follows `good`): those before `cut`
    // where they follow, the others `gap` open clusters later. False where they would reach
    // the index found after the media data.
    bool LayOut(uint64_t good, uint64_t cut, uint64_t end, const std::vector<uint32_t>& open,
                uint64_t gap) {
        layout_.media.resize(good + 1);
        for (uint64_t f = good + 1; f < end; ++f) {
            const uint64_t j = f - good - 1 + (f < cut ? 0 : gap);
            if (j >= open.size()) return false;
            if (layout_.tailFrom != UINT64_MAX && open[j] >= layout_.tail.front()) return false;
            layout_.media.push_back(open[j]);
        }
        return true;
    }

    bool AheadHolds(const MovieIndex& movie, size_t k) {
        int held = 0;
        for (; k < movie.samples.size() && held < movie_pieces::kSamplesAhead; ++k) {
            const MovieSample& sample = movie.samples[k];
            const MovieTrack& track = movie.tracks[sample.track];
            if (track.nalLengthSize == 0) continue;
            if (!Check(sample, track).holds) return false;
            ++held;
        }
        return held > 0;
    }

    // How far the clusters moved is certain; where between `good` and `lastCut` the other
    // file's bytes begin is not, unless one place is possible or one of those clusters begins
    // as a file does. Else the latest place is taken, and the others counted as doubt.
    uint32_t PlaceCut(uint64_t good, uint64_t lastCut, uint64_t end,
                      const std::vector<uint32_t>& open, uint64_t gap) {
        uint64_t cut = lastCut;
        uint32_t doubt = static_cast<uint32_t>(lastCut - good - 1);
        for (uint64_t c = good + 1; c <= lastCut && doubt > 0; ++c) {
            if (BeginsAsFile(open[c - good - 1])) {
                cut = c;
                doubt = 0;
            }
        }
        LayOut(good, cut, end, open, gap);
        return doubt;
    }

    bool BeginsAsFile(uint32_t cluster) {
        if (open_.ClaimedByOther(cluster, index_)) return true;
        const uint8_t* bytes = Cluster(cluster);
        const auto length =
            static_cast<size_t>(std::min<uint64_t>(clusterBytes_, CARVE_HEADER_BYTES));
        return bytes != nullptr && CarveFormatAt(bytes, length) != CarveFormat{};
    }

    // The media data laid out must end where the index after it begins; where it does not,
    // the clusters after the last byte checked are moved on so that it does.
    bool MeetTail(uint64_t verified, uint32_t& doubt) {
        const uint64_t tailFrom = layout_.tailFrom;
        if (tailFrom == 0) return true;
        const uint64_t good = std::min((verified - 1) / clusterBytes_, tailFrom - 1);
        if (!Extend(good)) return false;
        const std::vector<uint32_t> open =
            OpenAfter(layout_.media[good], tailFrom - good + movie_pieces::kGapsTried);
        const auto found = std::find(open.begin(), open.end(), layout_.tail.front());
        if (found == open.end()) return false;
        const auto at = static_cast<uint64_t>(found - open.begin());  // open[at] holds the index
        const uint64_t between = tailFrom - good - 1;                 // media clusters between
        if (at < between) return false;  // the media data would overlap the index
        const uint64_t gap = at - between;
        if (gap == 0) return LayOut(good, tailFrom, tailFrom, open, 0);
        doubt += PlaceCut(good, tailFrom, tailFrom, open, gap);
        return true;
    }

    // Byte ranges of the file through the layout.
    bool ReadFile(uint64_t offset, size_t length, uint8_t* out) {
        while (length > 0) {
            const uint64_t k = offset / clusterBytes_;
            const uint64_t within = offset % clusterBytes_;
            const uint32_t c = ClusterOf(k);
            const uint8_t* bytes = c == kNone ? nullptr : Cluster(c);
            if (bytes == nullptr) return false;
            const size_t take =
                static_cast<size_t>(std::min<uint64_t>(length, clusterBytes_ - within));
            std::memcpy(out, bytes + within, take);
            out += take;
            offset += take;
            length -= take;
        }
        return true;
    }

    uint32_t ClusterOf(uint64_t k) {
        if (k >= clusters_) return kNone;
        if (k >= layout_.tailFrom) {
            const uint64_t j = k - layout_.tailFrom;
            while (layout_.tail.size() <= j) {
                const uint32_t next = NextOpen(layout_.tail.back());
                if (next == kNone) return kNone;
                layout_.tail.push_back(next);
            }
            return layout_.tail[j];
        }
        return Extend(k) ? layout_.media[k] : kNone;
    }

    bool Extend(uint64_t k) {
        while (layout_.media.size() <= k) {
            const uint32_t next = NextOpen(layout_.media.back());
            if (next == kNone) return false;
            if (layout_.tailFrom != UINT64_MAX && next >= layout_.tail.front()) return false;
            layout_.media.push_back(next);
        }
        return true;
    }

    uint32_t NextOpen(uint32_t after) const {
        const std::vector<uint32_t> next = OpenAfter(after, 1);
        return next.empty() ? kNone : next.front();
    }

    std::vector<uint32_t> OpenAfter(uint32_t after, uint64_t want) const {
        return open_.From(uint64_t{after} + 1, index_, want, want + movie_pieces::kLookupsPerStep,
                          claims_);
    }

    // A cluster's bytes, read with its neighbours in one request and kept a while.
    const uint8_t* Cluster(uint32_t c) {
        const uint32_t block = c / movie_pieces::kBlockClusters;
        auto held = blocks_.find(block);
        if (held == blocks_.end()) {
            if (blocks_.size() >= movie_pieces::kCachedBlocks) blocks_.clear();
            const uint64_t first =
                std::max<uint64_t>(2, uint64_t{block} * movie_pieces::kBlockClusters);
            const uint64_t end = std::min<uint64_t>(
                v_.clusterLimit, (uint64_t{block} + 1) * movie_pieces::kBlockClusters);
            std::vector<uint8_t> bytes;
            if (first >= end ||
                !ReadContiguousBytes(v_, static_cast<uint32_t>(first), 0,
                                     static_cast<size_t>((end - first) * clusterBytes_), bytes))
                return nullptr;
            read_ += bytes.size();
            bytes.insert(
                bytes.begin(),
                static_cast<size_t>((first - uint64_t{block} * movie_pieces::kBlockClusters) *
                                    clusterBytes_),
                0);
            held = blocks_.emplace(block, std::move(bytes)).first;
        }
        return held->second.data() + (c % movie_pieces::kBlockClusters) * clusterBytes_;
    }

    bool Accept(int index, uint32_t doubt) {
        std::vector<uint32_t> all;
        for (uint64_t k = 0; k < clusters_; ++k) {
            const uint32_t c = ClusterOf(k);
            if (c == kNone) return RateBroken(index, k * clusterBytes_);
            all.push_back(c);
        }
        FoundEntry& e = s_.entries[index];
        s_.entries.SetPieces(e, OpenClusters<Volume>::Runs(all));
        if (carved_) e.size = end_;
        e.rating = doubt == 0 ? RATING_GOOD : RATING_FAIR;
        e.reason = REASON_MOVIE_REBUILT;
        e.reasonValue = doubt;
        return true;
    }

    bool RateBroken(int index, uint64_t verified) {
        FoundEntry& e = s_.entries[index];
        e.rating = RATING_FAIR;
        e.reason = REASON_MOVIE_BROKEN;
        e.reasonValue = static_cast<uint32_t>(std::min<uint64_t>(verified, UINT32_MAX));
        return false;
    }

    bool RateNoIndex(int index) {
        FoundEntry& e = s_.entries[index];
        e.rating = RATING_LOST;
        e.reason = REASON_MOVIE_NO_INDEX;
        return false;
    }

    static uint32_t Be32(const uint8_t* p) {
        return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    }

    Volume& v_;
    ScanState& s_;
    OpenClusters<Volume> open_;
    const int movie_;
    const uint64_t clusterBytes_;
    int index_ = 0;
    bool claims_ = true;  // whether others' claims are stepped over
    bool carved_ = false;
    uint64_t size_ = 0;      // the most the file may hold
    uint64_t end_ = 0;       // where it ends
    uint64_t clusters_ = 0;  // how many clusters it is read over
    Layout layout_;
    uint64_t read_ = 0;
    std::unordered_map<uint32_t, std::vector<uint8_t>> blocks_;
};

// Whether a movie's pieces changed.
template <class Volume>
bool SearchMoviePieces(Volume& v, ScanState& s, const ClusterOwners& owners) {
    return MoviePieceSearch<Volume>(v, s, owners).Run();
}
