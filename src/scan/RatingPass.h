#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "scan/ClusterOwners.h"
#include "scan/ContentCheck.h"
#include "scan/ContentReads.h"
#include "scan/EntryChecks.h"
#include "scan/FoundEntryArray.h"
#include "scan/JpegPieceSearch.h"
#include "scan/MoviePieceSearch.h"
#include "scan/PendingContentChecks.h"
#include "scan/RatingReason.h"
#include "scan/ScanState.h"
#include "scan/StepOverClaims.h"

// What the ratings learn once the whole entry list stands, written once for every volume:
// files whose clusters other found entries claim too, and files whose bytes are not of the
// type their names promise, are no longer "good". Runs after the walk and the complete scan,
// when the indices of the records no longer change.

namespace rating_pass {

// The clusters each found file would be recovered from, and the first cluster of each deleted
// directory, whose entries a file there would hold.
template <class Volume>
std::vector<ClusterClaim> CollectClaims(Volume& v, const ScanState& s) {
    std::vector<ClusterClaim> claims;
    claims.reserve(static_cast<size_t>(s.entries.GetSize()));  // most files are one run
    for (int i = 1; i < s.entries.GetSize(); ++i) {
        const FoundEntry& e = s.entries[i];
        if (e.startCluster < 2) continue;
        // One begun inside its first cluster shares that one with what lies before it there
        // (written with smaller clusters): its claim begins after it.
        const uint64_t shared = InClusterOffset(v, e) != 0 ? 1 : 0;
        if (e.kind == KIND_FILE) {
            FileLayout<Volume>(v, e).ForEachRun([&](uint64_t first, uint64_t end) {
                if (first + shared < end) claims.push_back({first + shared, end, i});
            });
        } else if (e.kind == KIND_DELETED_DIR && shared == 0) {
            claims.push_back({e.startCluster, uint64_t{e.startCluster} + 1, i});
        }
    }
    return claims;
}

inline void MarkShared(FoundEntryArray& entries, int index, int other) {
    FoundEntry& e = entries[index];
    if (e.kind != KIND_FILE || e.rating != RATING_GOOD) return;
    // Its pieces decoded whole: the claim that proved better stands.
    if (WholeContentChecked(e.reason)) return;
    e.rating = RATING_FAIR;
    e.reason = REASON_SHARES_CLUSTERS;
    e.reasonOther = other;
}

}  // namespace rating_pass

// Two claims that overlap leave neither file "good". The claim table names each claim that
// overlaps an earlier one with the earlier that reaches farthest, which overlaps it if any
// earlier claim does: linear after the sort, however many entries share one area.
template <class Volume>
void MarkSharedClusters(Volume& v, ScanState& s) {
    const ClusterOwners claims(rating_pass::CollectClaims(v, s));
    for (const auto& [index, other] : claims.Overlaps()) {
        rating_pass::MarkShared(s.entries, index, other);
        rating_pass::MarkShared(s.entries, other, index);
    }
}

namespace rating_pass {

inline void Rate(FoundEntry& e, ContentAnswer answer, int found) {
    switch (answer) {
        case ContentAnswer::OneByte:
            e.rating = RATING_LOST;
            e.reason = REASON_ONE_BYTE;
            e.reasonValue = static_cast<uint32_t>(found);
            break;
        case ContentAnswer::Agrees:
            e.reason = REASON_CONTENT_CONFIRMED;
            break;
        case ContentAnswer::BeginsAsPromised:
            e.reason = REASON_CONTENT_BEGINS;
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

// A file whose first bytes did not read is no good file: nothing says what it holds, and its
// reason names the read errors, not whatever else it may lack.
template <class Volume>
void RateUnreadable(Volume& v, FoundEntry& e) {
    const uint32_t sectors = UnreadableHeadSectors(v, e.startCluster, ContentHeadBytes(v, e));
    if (sectors == 0) return;  // it read at the second try: the check has nothing to say
    e.rating = RATING_FAIR;
    e.reason = REASON_UNREADABLE;
    e.reasonValue = sectors;
}

// A good file some of whose bytes no read can give (they lie past the end of an image cut
// short, or where ddrescue's map says it rescued nothing) is no good file, whether or not its
// content is checked: its reason counts those sectors, as a failed read's would, without a
// read being tried.
template <class Volume>
void RateKnownUnreadable(Volume& v, ScanState& s) {
    const uint64_t sectorBytes = v.bytesPerSector;
    const uint64_t clusterBytes = sectorBytes * v.sectorsPerCluster;
    if (clusterBytes == 0 || v.clusterLimit < 2) return;
    // Nearly always the whole data area can be read: then no file need be asked about.
    const uint64_t dataStart = uint64_t{v.firstDataSector} * sectorBytes;
    if (v.BytesKnownUnreadable(dataStart, uint64_t{v.clusterLimit - 2} * clusterBytes) == 0) return;
    for (int i = 1; i < s.entries.GetSize(); ++i) {
        FoundEntry& e = s.entries[i];
        if (e.kind != KIND_FILE || e.rating != RATING_GOOD || e.size == 0) continue;
        const FileLayout<Volume> file(v, e);
        uint64_t skip = file.Exact() ? 0 : InClusterOffset(v, e);
        uint64_t left = e.size;
        uint64_t unreadable = 0;
        file.ForEachRun([&](uint64_t first, uint64_t end) {
            if (first < 2 || left == 0) return;
            const uint64_t at =
                (v.firstDataSector + (first - 2) * v.sectorsPerCluster) * sectorBytes + skip;
            const uint64_t length = std::min(left, (end - first) * clusterBytes - skip);
            unreadable += v.BytesKnownUnreadable(at, length);
            left -= length;
            skip = 0;
        });
        if (unreadable == 0) continue;
        e.rating = RATING_FAIR;
        e.reason = REASON_UNREADABLE;
        e.reasonValue = static_cast<uint32_t>(
            std::min<uint64_t>((unreadable + sectorBytes - 1) / sectorBytes, UINT32_MAX));
    }
}

// The head of `e` as the piece of slot `index`.
template <class Volume>
ContentPiece HeadPiece(Volume& v, FileLayout<Volume>& file, const FoundEntry& e, int index,
                       bool optional) {
    ContentPiece head;
    head.slot = index;
    head.length = ContentHeadBytes(v, e);
    head.optional = optional;
    head.placed = file.Place(0, head.length, head.sector);
    return head;
}

// Where the bytes of `e` that the check looks at lie: its head (slot `index`), and its last
// bytes (slot -index) where they lie past the head, as an optional piece.
template <class Volume>
void AddPieces(Volume& v, const FoundEntry& e, int index, std::vector<ContentPiece>& pieces) {
    FileLayout<Volume> file(v, e);
    const uint64_t sectorBytes = v.bytesPerSector;
    const ContentPiece head = HeadPiece(v, file, e, index, false);
    pieces.push_back(head);
    const size_t tailBytes = static_cast<size_t>(std::min<uint64_t>(e.size, CONTENT_TAIL_BYTES));
    if (e.size <= head.length || !HasEndMark(ContentTypeOfName(std::string_view(e.name)))) return;
    ContentPiece tail;
    tail.slot = -index;
    tail.length = tailBytes;
    tail.optional = true;
    tail.placed = file.Place(e.size - tailBytes, tailBytes, tail.sector);
    tail.skip = static_cast<uint32_t>((e.size - tailBytes) % sectorBytes);
    if (tail.placed) pieces.push_back(tail);
}

// The head of a file whose type has no check (slot `index`), as an optional piece: read only
// within a request made for another file, it tells a lost file without a request of its own.
template <class Volume>
void AddUncheckedHead(Volume& v, const FoundEntry& e, int index,
                      std::vector<ContentPiece>& pieces) {
    FileLayout<Volume> file(v, e);
    const ContentPiece head = HeadPiece(v, file, e, index, true);
    if (head.placed) pieces.push_back(head);
}

// Whether the listing looks at the bytes of `e`: a good file with some. A carved file's
// structure was walked from its first byte to its end already, a file put together from
// pieces checked whole.
inline bool WorthReading(const FoundEntry& e) {
    return e.kind == KIND_FILE && e.rating == RATING_GOOD && e.size != 0 &&
           e.startGuess != START_CARVED && !WholeContentChecked(e.reason);
}

// Until its head is read along with others, a good file of a type without a check says that
// nothing of its content was read: "all clusters free" alone would vouch for bytes no one
// looked at (zeros, where the card's controller trimmed them).
inline void MarkUncheckedUnread(FoundEntryArray& entries) {
    for (int i = 1; i < entries.GetSize(); ++i) {
        FoundEntry& e = entries[i];
        if (WorthReading(e) && e.reason == REASON_ALL_FREE &&
            ContentTypeOfName(std::string_view(e.name)) == CONTENT_TYPE_NONE)
            e.reason = REASON_CONTENT_NOT_READ;
    }
}

// The pieces of every file whose content is checked, and the heads of the other files where
// some file's content is checked (else no request is made that they could ride along in).
template <class Volume>
std::vector<ContentPiece> PiecesToCheck(Volume& v, const ScanState& s) {
    std::vector<ContentPiece> pieces;
    std::vector<int> unchecked;
    for (int i = 1; i < s.entries.GetSize(); ++i) {
        const FoundEntry& e = s.entries[i];
        if (!WorthReading(e)) continue;
        if (ContentTypeOfName(std::string_view(e.name)) == CONTENT_TYPE_NONE) {
            unchecked.push_back(i);
            continue;
        }
        AddPieces(v, e, i, pieces);
    }
    if (pieces.empty()) return pieces;
    for (const int i : unchecked) AddUncheckedHead(v, s.entries[i], i, pieces);
    return pieces;
}

// A head read along with others: its file's content was seen, and the file is lost when its
// head holds one value and the rest does too (read now: such heads are few, and mostly the
// lost files themselves).
template <class Volume>
void JudgeUncheckedHead(Volume& v, FoundEntry& e, const uint8_t* at, size_t length,
                        std::vector<uint8_t>& bytes) {
    e.reason = REASON_ALL_FREE;
    bytes.assign(at, at + length);
    uint8_t value = 0;
    if (!content_check::HoldOneByte(bytes, value)) return;
    FileLayout<Volume> file(v, e);
    if (content_check::IsLostToOneByte(file, e.size, length, value, bytes))
        Rate(e, ContentAnswer::OneByte, value);
}

}  // namespace rating_pass

// A "good" file whose name promises a type its bytes do not have is at best "fair"; one whose
// bytes hold one value throughout (zeros, mostly: a later file came and went, or the card's
// controller trimmed the clusters) is lost. Only the files whose type has a check are read:
// their heads, in the order of the disk, near ones in one request, so that a listing asks a
// slow card at most once per such file; their ends where they lie near a head read anyway, and
// so the heads of files of other types, which tell a lost one; the others of those say that
// their content was not read. The end of any other, and the bytes of any other file, are
// judged where they are read anyway (preview, recovery). A head of one value is read further
// at once: it is mostly a lost file, and few files have one.
template <class Volume>
class ContentCheckRun : public PendingContentChecks {
  public:
    // `contested`: the files others were stepped around, fair at the end unless their bytes
    // were seen to be of their type.
    ContentCheckRun(Volume& v, ScanState& s, std::vector<step_over::Contested> contested)
        : v_(v), s_(s), reader_(v, Pieces(v, s)), contested_(std::move(contested)) {}

    bool Step(int requests) override {
        for (int i = 0; i < requests && !reader_.Done(); ++i)
            reader_.Next([&](const ContentPiece& p, const uint8_t* at) { Take(p, at); });
        if (!reader_.Done()) return true;
        KeepContestedFair(s_.entries, contested_);
        for (const step_over::Contested& c : contested_) rated_.push_back(c.index);
        contested_.clear();
        return false;
    }

  private:
    std::vector<ContentPiece> Pieces(Volume& v, ScanState& s) {
        rating_pass::MarkUncheckedUnread(s.entries);
        std::vector<ContentPiece> pieces = rating_pass::PiecesToCheck(v, s);
        for (const ContentPiece& p : pieces) total_ += p.slot > 0 && !p.optional ? 1 : 0;
        return pieces;
    }

    void Take(const ContentPiece& piece, const uint8_t* at) {
        if (piece.slot < 0) {
            if (at != nullptr) TakeEnd(-piece.slot, at, piece.length);
            return;
        }
        FoundEntry& e = s_.entries[piece.slot];
        const int type = ContentTypeOfName(std::string_view(e.name));
        if (type == CONTENT_TYPE_NONE) {
            if (at == nullptr) return;  // its content stays not read
            rating_pass::JudgeUncheckedHead(v_, e, at, piece.length, bytes_);
            rated_.push_back(piece.slot);
            return;
        }
        int found = CONTENT_TYPE_NONE;
        ContentAnswer answer = ContentAnswer::Unreadable;
        if (at == nullptr) {
            answer = CheckContent(v_, e, type, bytes_, found);
        } else {
            bytes_.assign(at, at + piece.length);
            answer = CheckContentOfHead(v_, e, type, bytes_, found);
        }
        rating_pass::Rate(e, answer, found);
        if (answer == ContentAnswer::Unreadable) rating_pass::RateUnreadable(v_, e);
        ++checked_;
        rated_.push_back(piece.slot);
        // The tails come after their heads on FAT, but a fragmented exFAT file may end before
        // it begins.
        if (const auto end = ends_.find(piece.slot); end != ends_.end()) {
            RateEnd(e, end->second);
            ends_.erase(end);
        }
    }

    void TakeEnd(int index, const uint8_t* at, size_t length) {
        FoundEntry& e = s_.entries[index];
        const bool ends = EndsAs(ContentTypeOfName(std::string_view(e.name)), at, length);
        if (e.reason == REASON_ALL_FREE) {
            ends_.emplace(index, ends);  // its head is still to come
            return;
        }
        RateEnd(e, ends);
    }

    static void RateEnd(FoundEntry& e, bool ends) {
        if (e.reason == REASON_CONTENT_BEGINS)
            rating_pass::Rate(e, ends ? ContentAnswer::Agrees : ContentAnswer::WrongEnd, 0);
    }

    Volume& v_;
    ScanState& s_;
    ContentReader<Volume> reader_;
    std::vector<uint8_t> bytes_;  // reused from file to file
    std::map<int, bool> ends_;    // ends read before their heads: whether they end as promised
    std::vector<step_over::Contested> contested_;
};

// The window asks for the content checks of a listing to be left for later, so that the list
// shows as soon as the walk ends; everyone else, and every complete scan, gets the ratings whole.
template <class Volume>
void RefineRatings(Volume& v, ScanState& s) {
    step_over::Result stepped = StepOverClaimedClusters(v, s);
    MarkSharedClusters(v, s);
    rating_pass::RateKnownUnreadable(v, s);
    if (s.request.completeScan) {
        // Decoding photos reads them whole: the complete scan does, a listing does not. What
        // the search put together is held against the other claims again.
        ContentCheckRun<Volume> checks(v, s, {});
        while (checks.Step(INT_MAX)) {
        }
        const bool photos = SearchJpegPieces(v, s, stepped.owners);
        if (SearchMoviePieces(v, s, stepped.owners) || photos) MarkSharedClusters(v, s);
        KeepContestedFair(s.entries, stepped.contested);
        return;
    }
    auto checks = std::make_unique<ContentCheckRun<Volume>>(v, s, std::move(stepped.contested));
    if (s.request.contentChecksLater && checks->Total() > 0) {
        s.pendingContentChecks = std::move(checks);
        return;
    }
    while (checks->Step(INT_MAX)) {
    }
}
