#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "scan/ClusterOwners.h"
#include "scan/ContentCheck.h"
#include "scan/EntryChecks.h"
#include "scan/FoundEntryArray.h"
#include "scan/RatingReason.h"
#include "scan/ScanState.h"

// A deleted file whose chain is gone is read from its start over the free clusters after it.
// When another found file lies between its pieces (A written, then B, then A grown: both
// deleted), those free clusters hold B's data, not A's. This pass gives such a file the
// clusters it is read from (its pieces): the free clusters after its start, stepping over
// what other found files claim with good evidence: their start clusters, the runs their own
// entries or structure walks name, and the clusters of a file whose start lies after it, laid
// out first (so A steps over B, and B never over A's later pieces). A start that two files
// claim is nobody's: neither steps aside for the other. A start whose head is not of the type
// its name promises is no evidence either, nor a file written after it (it took those
// clusters from the file rather than lying between its pieces). A file read around others is "fair"
// (the reason names the clusters stepped over) until its whole content is checked; a file that
// another stepped around stays "good" only when its content confirms it, since a start and a size
// also fit an old entry whose clusters the other file took. Written once for every volume;
// the search is bounded per file and in all.

namespace step_over {

// Free-cluster lookups a file may spend beyond its own clusters, and all files together.
inline constexpr uint64_t kFileLookups = uint64_t{1} << 20;
inline constexpr uint64_t kTotalLookups = uint64_t{1} << 26;

// A file another file stepped around, and that file.
struct Contested {
    int index;
    int by;
};

// What the pass leaves for the passes after it: the files stepped around, and who claims
// which clusters once every file was laid out.
struct Result {
    std::vector<Contested> contested;
    ClusterOwners owners;
};

}  // namespace step_over

template <class Volume>
class ClaimSteps {
  public:
    ClaimSteps(Volume& v, ScanState& s) : v_(v), s_(s) {}

    step_over::Result Run() {
        owners_ = ClusterOwners(ClaimEvidence());
        // Found mostly in the order of the clusters: the other way round, they are laid out.
        std::reverse(guessed_.begin(), guessed_.end());
        const auto later = [&](int a, int b) {
            return s_.entries[a].startCluster > s_.entries[b].startCluster;
        };
        if (!std::is_sorted(guessed_.begin(), guessed_.end(), later))
            std::sort(guessed_.begin(), guessed_.end(), later);
        for (const int index : guessed_) {
            if (lookups_ >= step_over::kTotalLookups) break;
            LayOut(index);
        }
        return {std::move(contested_), std::move(owners_)};
    }

  private:
    uint64_t ClusterBytes() const { return uint64_t{v_.bytesPerSector} * v_.sectorsPerCluster; }

    // The files whose runs their own evidence names claim them; those read from their start
    // by the volume's rule claim the start alone, and wait to be laid out.
    std::vector<ClusterClaim> ClaimEvidence() {
        const std::vector<bool> shares = SharedStarts();
        std::vector<ClusterClaim> claims;
        claims.reserve(static_cast<size_t>(s_.entries.GetSize()));
        for (int i = 1; i < s_.entries.GetSize(); ++i) {
            const FoundEntry& e = s_.entries[i];
            if (e.startCluster < 2 || e.startCluster >= v_.clusterLimit) continue;
            const bool shared = shares[static_cast<size_t>(i)];
            if (e.kind == KIND_DELETED_DIR) {
                // Not one begun inside its cluster: that cluster holds what lies before it too.
                if (!shared && InClusterOffset(v_, e) == 0)
                    claims.push_back({e.startCluster, uint64_t{e.startCluster} + 1, i});
                continue;
            }
            if (e.kind != KIND_FILE || e.size == 0 || !v_.IsFreeCluster(e.startCluster)) continue;
            const FileLayout<Volume> layout(v_, e);
            // Begun inside a cluster, it shares that one with the file before it (written
            // with smaller clusters): its run is its old tree's, neither stepped nor a claim.
            if (layout.BeginsInsideCluster()) continue;
            // A carved file's clusters are those its structure walk read.
            if (layout.Exact() || e.startGuess == START_CARVED) {
                layout.ForEachRun([&](uint64_t first, uint64_t end) {
                    claims.push_back({first, end, i});
                });
            } else if (!shared) {
                claims.push_back({e.startCluster, uint64_t{e.startCluster} + 1, i});
                guessed_.push_back(i);
            }
        }
        return claims;
    }

    // Which files and deleted directories start where another one does.
    std::vector<bool> SharedStarts() const {
        std::vector<std::pair<uint32_t, int>> starts;  // start cluster, record
        starts.reserve(static_cast<size_t>(s_.entries.GetSize()));
        for (int i = 1; i < s_.entries.GetSize(); ++i) {
            const FoundEntry& e = s_.entries[i];
            if (e.startCluster >= 2 && (e.kind == KIND_FILE || e.kind == KIND_DELETED_DIR))
                starts.emplace_back(e.startCluster, i);
        }
        if (!std::is_sorted(starts.begin(), starts.end())) std::sort(starts.begin(), starts.end());
        std::vector<bool> shared(static_cast<size_t>(s_.entries.GetSize()));
        for (size_t k = 1; k < starts.size(); ++k) {
            if (starts[k].first != starts[k - 1].first) continue;
            shared[static_cast<size_t>(starts[k].second)] = true;
            shared[static_cast<size_t>(starts[k - 1].second)] = true;
        }
        return shared;
    }

    // Lays out file `index` from its start, and claims what it takes.
    void LayOut(int index) {
        FoundEntry& e = s_.entries[index];
        const uint64_t clusterBytes = ClusterBytes();
        if (clusterBytes == 0) return;
        const uint64_t n = (e.size + clusterBytes - 1) / clusterBytes;
        const uint64_t start = e.startCluster;
        // Nothing claimed where the volume's rule reads it: the rule's run is its claim.
        if (e.rating == RATING_GOOD && n <= v_.clusterLimit - start &&
            owners_.ClaimAlone(start, start + n, index))
            return;
        std::vector<ClusterPiece> pieces;
        std::vector<int> others;  // the records stepped around, first met first
        uint32_t firstStepped = 0;
        uint64_t taken = 0;
        const uint64_t budget = n + step_over::kFileLookups;
        uint64_t spent = 0;
        for (uint64_t c = start; taken < n;) {
            if (c >= v_.clusterLimit || spent >= budget) return;  // the rule's reading stands
            ++spent;
            if (!v_.IsFreeCluster(static_cast<uint32_t>(c))) {
                ++c;
                continue;
            }
            const int owner = owners_.OwnerOf(c);
            if (owner != ClusterOwners::kNobody && owner != index && !WrittenAfter(owner, e) &&
                Stands(owner)) {
                if (others.empty()) firstStepped = static_cast<uint32_t>(c);
                if (std::find(others.begin(), others.end(), owner) == others.end())
                    others.push_back(owner);
                c = owners_.RunEnd(c);
                continue;
            }
            if (!pieces.empty() && uint64_t{pieces.back().first} + pieces.back().count == c)
                ++pieces.back().count;
            else
                pieces.push_back({static_cast<uint32_t>(c), 1});
            ++taken;
            ++c;
        }
        lookups_ += spent;
        for (const ClusterPiece& p : pieces)
            owners_.Claim(p.first, uint64_t{p.first} + p.count, index);
        if (others.empty()) return;
        s_.entries.SetPieces(e, std::move(pieces));
        e.rating = RATING_FAIR;
        e.reason = REASON_STEPPED_OVER;
        e.reasonValue = firstStepped;
        e.reasonOther = others.front() > 0 ? others.front() : 0;
        for (const int other : others)
            if (other > 0) contested_.push_back({other, index});
    }

    // Whether record `owner` was written after `file`: then its clusters were taken from the
    // file (its old data there is gone), not left between the file's pieces. Unknown times
    // (no date) tell nothing.
    bool WrittenAfter(int owner, const FoundEntry& file) const {
        if (owner <= 0) return false;
        const EntryTime& a = s_.entries[owner].modified;
        const EntryTime& b = file.modified;
        if (a.date == 0 || b.date == 0) return false;
        return std::tie(a.date, a.time, a.centiseconds) > std::tie(b.date, b.time, b.centiseconds);
    }

    // Whether the claim of record `owner` is evidence enough to step over: a directory's or
    // a walked run always; a start whose first bytes are not what its name promises is not.
    bool Stands(int owner) {
        if (owner <= 0) return true;
        const auto known = stands_.find(owner);
        if (known != stands_.end()) return known->second;
        const FoundEntry& e = s_.entries[owner];
        bool stands = true;
        const int type = ContentTypeOfName(std::string_view(e.name));
        FileLayout<Volume> layout(v_, e);
        if (e.kind == KIND_FILE && type != CONTENT_TYPE_NONE && !layout.Exact() &&
            e.startGuess != START_CARVED) {
            const auto length = static_cast<size_t>(
                std::min<uint64_t>({e.size, CONTENT_HEAD_BYTES, ClusterBytes()}));
            std::vector<uint8_t> head;
            stands = !layout.Read(0, length, head) ||
                     TypeOfHead(type, head.data(), head.size()).beginsAsPromised;
        }
        stands_.emplace(owner, stands);
        return stands;
    }

    Volume& v_;
    ScanState& s_;
    ClusterOwners owners_;
    std::vector<int> guessed_;  // files read by the volume's rule from their start
    std::unordered_map<int, bool> stands_;
    std::vector<step_over::Contested> contested_;
    uint64_t lookups_ = 0;
};

// Gives the files that other found files lie among their pieces; returns the files stepped
// around, for KeepContestedFair once their contents were checked, and the claims.
template <class Volume>
step_over::Result StepOverClaimedClusters(Volume& v, ScanState& s) {
    return ClaimSteps<Volume>(v, s).Run();
}

// A file another stepped around stays "good" only when its bytes were seen to be of its type.
inline void KeepContestedFair(FoundEntryArray& entries,
                              const std::vector<step_over::Contested>& contested) {
    for (const step_over::Contested& c : contested) {
        FoundEntry& e = entries[c.index];
        if (e.kind != KIND_FILE || e.rating != RATING_GOOD ||
            e.reason == REASON_CONTENT_CONFIRMED || e.reason == REASON_CONTENT_BEGINS)
            continue;
        e.rating = RATING_FAIR;
        e.reason = REASON_SHARES_CLUSTERS;
        e.reasonOther = c.by;
    }
}
