#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "scan/ContentCheck.h"
#include "scan/EntryChecks.h"
#include "scan/FoundEntryArray.h"
#include "scan/RatingReason.h"
#include "scan/ScanState.h"

// What the ratings learn once the whole entry list stands, written once for every volume:
// files whose clusters other found entries claim too, and files whose bytes are not of the
// type their names promise, are no longer "good". Runs after the walk and the complete scan,
// when the indices of the records no longer change.

namespace rating_pass {

struct Claim {
    uint64_t first;
    uint64_t end;  // one past the last cluster
    int index;
};

// The clusters each found file would be recovered from, and the first cluster of each deleted
// directory, whose entries a file there would hold.
template <class Volume>
std::vector<Claim> CollectClaims(Volume& v, const ScanState& s) {
    std::vector<Claim> claims;
    claims.reserve(static_cast<size_t>(s.entries.GetSize()));  // most files are one run
    for (int i = 1; i < s.entries.GetSize(); ++i) {
        const FoundEntry& e = s.entries[i];
        if (e.startCluster < 2) continue;
        if (e.kind == KIND_FILE) {
            FileLayout<Volume>(v, e).ForEachRun([&](uint64_t first, uint64_t end) {
                claims.push_back({first, end, i});
            });
        } else if (e.kind == KIND_DELETED_DIR) {
            claims.push_back({e.startCluster, uint64_t{e.startCluster} + 1, i});
        }
    }
    return claims;
}

inline void MarkShared(FoundEntryArray& entries, int index, int other) {
    FoundEntry& e = entries[index];
    if (e.kind != KIND_FILE || e.rating != RATING_GOOD) return;
    e.rating = RATING_FAIR;
    e.reason = REASON_SHARES_CLUSTERS;
    e.reasonOther = other;
}

}  // namespace rating_pass

// Two claims that overlap leave neither file "good". Sorting the claims by their first cluster
// lets each be held against the one that reaches farthest before it, which overlaps it if any
// earlier claim does: linear after the sort, however many entries share one area.
template <class Volume>
void MarkSharedClusters(Volume& v, ScanState& s) {
    using rating_pass::Claim;
    std::vector<Claim> claims = rating_pass::CollectClaims(v, s);
    std::sort(claims.begin(), claims.end(), [](const Claim& a, const Claim& b) {
        return a.first != b.first ? a.first < b.first : a.index < b.index;
    });
    const Claim* farthest = nullptr;
    for (const Claim& claim : claims) {
        if (farthest != nullptr && claim.first < farthest->end) {
            rating_pass::MarkShared(s.entries, claim.index, farthest->index);
            rating_pass::MarkShared(s.entries, farthest->index, claim.index);
        }
        if (farthest == nullptr || claim.end > farthest->end) farthest = &claim;
    }
}

// A "good" file whose name promises a type its bytes do not have is at best "fair"; one whose
// bytes hold one value throughout (zeros, mostly: a later file came and went, or the card's
// controller trimmed the clusters) is lost. Only the files whose type has a check are read:
// a listing asks a slow card nothing more than one head per such file, so a note of zeros
// is told apart where its bytes are read anyway. The files are read in the order of their
// clusters, so that a card is read front to back.
template <class Volume>
void CheckGoodFilesContent(Volume& v, ScanState& s) {
    struct Promise {
        int index;
        int type;  // what the name promises
    };
    std::vector<Promise> files;
    for (int i = 1; i < s.entries.GetSize(); ++i) {
        const FoundEntry& e = s.entries[i];
        if (e.kind != KIND_FILE || e.rating != RATING_GOOD || e.size == 0) continue;
        // A carved file's structure was walked from its first byte to its end already.
        if (e.startGuess == START_CARVED) continue;
        const int type = ContentTypeOfName(std::string_view(e.name));
        if (type != CONTENT_TYPE_NONE) files.push_back({i, type});
    }
    std::sort(files.begin(), files.end(), [&](const Promise& a, const Promise& b) {
        return s.entries[a.index].startCluster < s.entries[b.index].startCluster;
    });
    std::vector<uint8_t> bytes;  // reused from file to file
    for (const Promise& file : files) {
        FoundEntry& e = s.entries[file.index];
        int found = CONTENT_TYPE_NONE;
        switch (CheckContent(v, e, file.type, bytes, found)) {
            case ContentAnswer::OneByte:
                e.rating = RATING_LOST;
                e.reason = REASON_ONE_BYTE;
                e.reasonValue = static_cast<uint32_t>(found);
                break;
            case ContentAnswer::Agrees:
                e.reason = REASON_CONTENT_CONFIRMED;
                break;
            case ContentAnswer::WrongStart:
                e.rating = RATING_FAIR;
                e.reason = REASON_CONTENT_MISMATCH;
                e.reasonValue = static_cast<uint32_t>(found);
                break;
            case ContentAnswer::WrongEnd:
                e.rating = RATING_FAIR;
                e.reason = REASON_END_MISMATCH;
                break;
            case ContentAnswer::Unreadable:
                break;  // recovery will say so
        }
    }
}

template <class Volume>
void RefineRatings(Volume& v, ScanState& s) {
    MarkSharedClusters(v, s);
    CheckGoodFilesContent(v, s);
}
