#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "carve/FormatWalks.h"
#include "scan/CarveProgress.h"
#include "scan/CarvedClusters.h"
#include "scan/CarvedNames.h"
#include "scan/ClusterOwners.h"
#include "scan/CompleteScanState.h"
#include "scan/ContentCheck.h"
#include "scan/EntryChecks.h"
#include "scan/RatingReason.h"
#include "scan/ScanState.h"
#include "volume/DiskLayout.h"

// The last stage of the complete scan: the files that no entry names any more, found by their
// contents. The free-space search noted every free cluster that begins like a file of a known
// format (CompleteScanState::carveStarts); once the walk and the lost directories have listed
// what entries still name, each such start is followed by its format's structure walk over
// the clusters recovery would read. What files found through entries rated good own is left
// out; a start where an entry's file begins is that file, listed once under its entry; what
// a carved file takes is claimed, so that a thumbnail or a preview inside it is never a file
// of its own. Where no found file owns a cluster that the search's own walk of a start looked
// at (CarveAhead.h), that outcome is taken as it is: the file is not read a second time. The
// carved files are listed after the scan's end record, in the folder "Files
// found by their contents", one folder per type. Written once for every kind; a kind supplies
// CarvedRecordLayout (where the record's first sector is, and what recovery reads it by).
// The user may cancel the stage: what was carved until then is listed, and the search is
// marked stopped, since the starts not followed may hold more.

inline constexpr const char* CARVED_FOLDER_NAME = "Files found by their contents";

template <class Volume>
class CarveStage {
  public:
    CarveStage(Volume& v, ScanState& s) : v_(v), s_(s), state_(*s.completeScanState) {}

    void Run() {
        if (state_.freeClusters == nullptr || state_.carveStarts.empty()) return;
        owners_ = ClusterOwners(FoundFilesClaims());
        CarveAll();
        AppendSection();
    }

  private:
    // A file the size of a volume is the most the structure walks may take.
    static constexpr uint64_t kMaxCarvedBytes = uint64_t{Volume::kMaxFileBytes};

    struct Carved {
        uint32_t start;
        CarveFormat format;
        CarvedFile file;
        std::vector<ClusterPiece> pieces;  // the clusters it was walked over
        bool around;                       // those step over clusters another found file owns
        CarvedContent content;
    };

    // What the files found through entries and rated good claim.
    std::vector<ClusterClaim> FoundFilesClaims() {
        std::vector<ClusterClaim> claims;
        for (int i = 1; i < s_.entries.GetSize(); ++i) {
            const FoundEntry& e = s_.entries[i];
            if (e.kind != KIND_FILE || e.startCluster < 2) continue;
            entryStarts_.emplace(e.startCluster, i);
            if (e.rating != RATING_GOOD) continue;
            FileLayout<Volume>(v_, e).ForEachRun([&](uint64_t first, uint64_t end) {
                claims.push_back({first, end, i});
            });
        }
        return claims;
    }

    void CarveAll() {
        CarveProgress progress(*s_.seams.dialogs, state_.carveStarts.size());
        for (const CarveStart& start : state_.carveStarts) {
            if (!progress.Next()) {
                s_.searchStopped = true;
                return;
            }
            if (const Carved* c = Carve(start)) progress.Found(CarvedTypeName(c->file.extension));
        }
    }

    // The file carved from `start`, or none.
    const Carved* Carve(const CarveStart& start) {
        const auto entry = entryStarts_.find(start.cluster);
        const int own = entry != entryStarts_.end() ? entry->second : ClusterOwners::kNobody;
        if (own == ClusterOwners::kNobody && owners_.Owned(start.cluster)) return nullptr;
        if (own != ClusterOwners::kNobody && !WorthComparing(s_.entries[own], start.format))
            return nullptr;
        if (own == ClusterOwners::kNobody && WalkedAlready(start)) return TakeWalked(start);
        CarvedClusters<Volume> bytes(v_, *state_.freeClusters, owners_, start.cluster,
                                     kMaxCarvedBytes, own);
        CarvedFile file = WalkCarvedFile(start.format, bytes);
        if (file.status == CarveStatus::NotAFile || file.length == 0) return nullptr;
        if (own != ClusterOwners::kNobody) {
            CompareWithEntry(own, start.format, file);
            return nullptr;
        }
        const auto extents = bytes.ExtentsFor(file.length);
        const int owner = -static_cast<int>(carved_.size()) - 1;
        for (const auto& x : extents) owners_.Claim(x.first, uint64_t{x.first} + x.count, owner);
        CarvedContent content = ReadCarvedContent(start.format, file, bytes);
        std::vector<ClusterPiece> pieces;
        for (const auto& x : extents) pieces.push_back({x.first, x.count});
        const bool around = bytes.StepsOverOwned(file.length);
        carved_.push_back({start.cluster, start.format, std::move(file), std::move(pieces), around,
                           std::move(content)});
        return &carved_.back();
    }

    // The walk the search made holds when no found file owns a cluster it looked at: this one
    // would look at the same clusters and find the same.
    bool WalkedAlready(const CarveStart& start) const {
        return start.walked &&
               !owners_.OthersClaimIn(start.cluster, start.lookedUpTo, ClusterOwners::kNobody);
    }

    const Carved* TakeWalked(const CarveStart& start) {
        if (start.file.status == CarveStatus::NotAFile || start.file.length == 0) return nullptr;
        const int owner = -static_cast<int>(carved_.size()) - 1;
        for (const auto& x : start.pieces)
            owners_.Claim(x.first, uint64_t{x.first} + x.count, owner);
        carved_.push_back(
            {start.cluster, start.format, start.file, start.pieces, false, start.content});
        return &carved_.back();
    }

    // A good entry's file is held against its structure where the walk reads headers only: a
    // JPEG, PDF or ZIP would be read whole a second time, and the ratings check its end mark
    // already. A file that is not good is not made better by the walk.
    static bool WorthComparing(const FoundEntry& e, CarveFormat format) {
        return e.rating == RATING_GOOD && !WalkReadsWholeFile(format);
    }

    // An entry's file that its structure says is longer or shorter than the entry does: one
    // of the two is wrong, so the file is no longer good, and the reason says both sizes.
    void CompareWithEntry(int index, CarveFormat format, const CarvedFile& file) {
        FoundEntry& e = s_.entries[index];
        if (file.status != CarveStatus::Complete || file.length == e.size) return;
        e.rating = RATING_FAIR;
        e.reason = REASON_SIZE_NOT_STRUCTURE;
        e.reasonValue = static_cast<uint32_t>(std::min<uint64_t>(file.length, UINT32_MAX));
        e.reasonOther = static_cast<int32_t>(format);
    }

    void AppendSection() {
        if (carved_.empty()) return;
        std::map<std::string, std::vector<const Carved*>> byType;
        for (const Carved& c : carved_) byType[CarvedTypeName(c.file.extension)].push_back(&c);
        Append(FolderRecord(CARVED_FOLDER_NAME, 1));
        CarvedNamer namer;
        for (const auto& [type, files] : byType) {
            Append(FolderRecord(type, 2));
            for (const Carved* c : files) Append(FileRecord(*c, namer));
        }
    }

    void Append(const FoundEntry& record) {
        s_.entries.Add(record);
        ++s_.foundCount;
    }

    FoundEntry FolderRecord(const std::string& name, int level) {
        FoundEntry r = s_.blankEntry;
        s_.entries.SetName(r, name);
        r.level = level;
        r.kind = KIND_DELETED_DIR;
        r.attributes = ATTR_DIRECTORY;
        r.holdsFound = 1;
        return r;
    }

    FoundEntry FileRecord(const Carved& c, CarvedNamer& namer) {
        FoundEntry r = s_.blankEntry;
        s_.entries.SetName(r, namer.NameFor(c.start, c.file.extension, c.content));
        r.level = 3;
        r.kind = KIND_FILE;
        r.size = c.file.length;
        r.startCluster = c.start;
        r.startGuess = START_CARVED;
        r.modified = CarvedTime(c.content);
        r.created = r.modified;
        r.reasonValue = static_cast<uint32_t>(c.format);
        const bool whole = c.file.status == CarveStatus::Complete;
        const bool oneRun = c.pieces.size() <= 1;
        r.rating = whole && oneRun ? RATING_GOOD : RATING_FAIR;
        r.reason = !whole     ? REASON_CARVED_DAMAGED
                   : oneRun   ? REASON_CARVED_WHOLE
                   : c.around ? REASON_CARVED_AROUND
                              : REASON_CARVED_STEPPED;
        CarvedRecordLayout(v_, r, oneRun);
        // Read over what was walked: the volume's rule would read what others own.
        if (!oneRun) s_.entries.SetPieces(r, c.pieces);
        return r;
    }

    Volume& v_;
    ScanState& s_;
    CompleteScanState& state_;
    ClusterOwners owners_;
    std::unordered_map<uint32_t, int> entryStarts_;  // start cluster -> entry's record
    std::vector<Carved> carved_;
};
