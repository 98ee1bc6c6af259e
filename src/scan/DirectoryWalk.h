#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "scan/BlankEntry.h"
#include "scan/CompleteScanState.h"
#include "scan/DirectoryCluster.h"
#include "scan/EntryChecks.h"
#include "scan/EntryTime.h"
#include "scan/FirstCharSource.h"
#include "scan/FoundEntry.h"
#include "scan/HighWordGuess.h"
#include "scan/LongNames.h"
#include "scan/NameEvidence.h"
#include "scan/ScanState.h"
#include "seams/ScanDialogs.h"
#include "volume/DiskLayout.h"
#include "volume/LittleEndian.h"

// The directory walk, written once for both volume twins. `Volume` is FatVolume or Fat32Volume;
// the places where they differ are the hooks they declare (kIsFat32, ReadVolumeSectors,
// EntryStartCluster, IsEndOfChainValue).
//
// A directory is read whole into one buffer before any entry is looked at, so the long-name
// slots in front of an entry are at hand even across cluster boundaries. Every record is
// inserted right behind the one stored before it, and a directory's subdirectories are walked
// only after all its own entries are stored; that keeps the entry list in depth-first order.

// A FAT directory holds at most 65536 entries; a chain longer than that is not a directory, and
// reading it whole could exhaust memory on a damaged volume.
inline constexpr size_t WALK_MAX_DIRECTORY_BYTES = 65536 * DIR_ENTRY_SIZE;
// Largest request that reads a directory's clusters.
inline constexpr size_t WALK_METADATA_REQUEST_BYTES = 1024 * 1024;

// No path can name a directory deeper than this (a Linux path holds 4096 bytes, "x/" a level);
// a damaged volume can nest clusters far deeper, and every level is a frame of the walk.
inline constexpr int WALK_MAX_DEPTH = 2048;

inline constexpr int WALK_STORED = 42;   // single-cluster mode: the cluster held entries
inline constexpr int WALK_NOTHING = 43;  // single-cluster mode: it held none
inline constexpr int WALK_NO_CHAIN = 2;  // the directory's chain length is 0

// Whether a subdirectory starting at `cluster`, found in the directory of record `dirIndex`,
// would lead back into that directory or one of its ancestors (on FAT32 also the root chain).
// This is what keeps the walk from looping on a directory that points back up the tree.
template <class Volume>
bool WalkConflictsWithAncestors(Volume& v, const ScanState& s, uint32_t cluster, int dirIndex) {
    const uint32_t c = Volume::kIsFat32 ? (cluster & 0x0FFFFFFF) : cluster;
    if (c >= v.clusterLimit) return true;
    if (dirIndex == 0) return false;
    if (s.entries[dirIndex].startCluster == cluster) return true;
    auto chainHolds = [&](uint32_t start) {
        const uint32_t n = v.ChainLength(start);
        uint32_t x = start;
        for (uint32_t k = 0; k < n; ++k, x = v.FatEntry(x))
            if (x == cluster) return true;
        return false;
    };
    if constexpr (Volume::kIsFat32) {
        if (chainHolds(v.rootCluster)) return true;
    }
    for (int j = s.entries.ParentIndex(dirIndex); j != 0; j = s.entries.ParentIndex(j)) {
        const uint32_t start = s.entries[j].startCluster;
        if (start == cluster || chainHolds(start)) return true;
    }
    return false;
}

// The walk's progress window, when the drive command asks for one and the root directory
// holds more than one directory. Written once for every kind of volume.
inline void OpenWalkProgress(ScanState& s) {
    if (!s.request.showProgress || s.rootDirCount <= 1) return;
    s.walkProgress.Open(*s.seams.dialogs, *s.seams.clock, s.rootDirCount);
}

// The end of the walk's root call, for every kind of volume: the end record behind the records
// the call stored (which end at `lastStored`), the count of directories among them (exFAT's
// attribute bits are FAT's), and the progress window that counts them off.
inline void FinishRootCall(ScanState& s, int lastStored) {
    s.currentEntry = s.blankEntry;
    s.currentEntry.level = LEVEL_WALK_END;
    s.entries.SetName(s.currentEntry, "last D");
    s.entries.InsertAt(lastStored + 1, s.currentEntry);

    s.rootDirCount = 0;
    for (int i = 1; i <= s.foundCount; ++i)
        if (s.entries[i].attributes & ATTR_DIRECTORY) ++s.rootDirCount;
    OpenWalkProgress(s);
}

namespace walk_detail {

inline bool IsDotEntry(const uint8_t* e) {
    return (e[0] == '.' && e[1] == ' ') || (e[0] == '.' && e[1] == '.' && e[2] == ' ');
}

// One walk call: the directory of record `parentIndex`, read and examined.
template <class Volume>
class DirectoryCall {
  public:
    DirectoryCall(Volume& v, ScanState& s, int parentIndex, int depth)
        : v_(v), s_(s), parentIndex_(parentIndex), depth_(depth), pos_(parentIndex) {}

    int Run() {
        if (!s_.walkProgress.DirectoryStarted()) return 0;  // stopped: nothing read or stored
        s_.foundInDir = 0;
        v_.clusterTally = 0.0;
        parent_ = s_.entries[parentIndex_];
        s_.blankEntry.inDeletedDir = parent_.kind == KIND_DELETED_DIR ? 1 : 0;
        single_ = s_.standardScanDone != 0;

        int readResult = ReadDirectory();
        if (readResult >= 0) return readResult;  // given up: nothing stored, no recursion
        if (CompleteScanActive()) MarkZeroMarkedEntriesDeleted();

        BeginNameEvidence();
        ExamineEntries();
        if (depth_ == 0) FinishRootCall(s_, pos_);
        std::vector<uint8_t>().swap(buffer_);  // free before the recursion goes deeper

        if (single_ && depth_ == 1) return s_.foundInDir ? WALK_STORED : WALK_NOTHING;
        if (!s_.foundInDir) return 0;
        RecurseIntoSubdirectories();
        return 0;
    }

  private:
    // What WalkConflictsWithAncestors answers, from the clusters the ancestors' calls read
    // (on a sound volume their whole chains) instead of following every ancestor's chain again
    // for every entry: on a damaged volume that cost entries x depth x chain length.
    bool ConflictsWithAncestors(uint32_t start) const {
        const uint32_t c = Volume::kIsFat32 ? (start & 0x0FFFFFFF) : start;
        if (c >= v_.clusterLimit) return true;
        if (parentIndex_ == 0) return false;
        return start == parent_.startCluster || v_.ancestorClusters.count(start) != 0;
    }

    // The clusters this call read stand for its chain while its subdirectories are walked.
    struct AncestorClustersScope {
        AncestorClustersScope(std::unordered_set<uint32_t>& set, const std::vector<uint32_t>& own)
            : set_(set), own_(own) {
            set_.insert(own_.begin(), own_.end());
        }
        ~AncestorClustersScope() {
            for (uint32_t c : own_) set_.erase(c);
        }
        std::unordered_set<uint32_t>& set_;
        const std::vector<uint32_t>& own_;
    };

    // Reading: the root region (FAT12/FAT16 root), one cluster (single-cluster mode) or the
    // directory's chain. Returns -1 when the directory is in the buffer, else the call's result.
    int ReadDirectory() {
        if (single_) return ReadSingleCluster();
        if constexpr (!Volume::kIsFat32) {
            if (parentIndex_ == 0) return ReadRootRegion();
        }
        return ReadChain();
    }

    int ReadSingleCluster() {
        s_.blankEntry.inRootRegion = 0;
        s_.blankEntry.dirFirstSector = parent_.firstSector;
        s_.blankEntry.dirStartCluster = parent_.startCluster;
        buffer_.assign(v_.bytesPerCluster, 0);
        if (v_.ReadVolumeSectors(parent_.firstSector, static_cast<uint16_t>(v_.sectorsPerCluster),
                                 buffer_.data()) != 0)
            return GiveUpAfterReadFailure(parent_.firstSector);
        return ReadContinuation(parent_.startCluster, false);
    }

    // The complete scan found the later clusters of a directory whose first cluster is full
    // (a deleted or lost one, whose chain the FAT no longer holds): they are read behind it,
    // so that long names running across the boundary are whole.
    int ReadContinuation(uint32_t first, bool halfRule) {
        const CompleteScanState* state = s_.completeScanState.get();
        const std::vector<uint32_t>* later = state ? state->ContinuationOf(first) : nullptr;
        if (later == nullptr) return -1;
        const size_t clusterBytes = v_.bytesPerCluster;
        for (uint32_t c : *later) {
            if (buffer_.size() + clusterBytes > WALK_MAX_DIRECTORY_BYTES) break;
            if (!single_ && !s_.walkedDirectories.insert(c).second) break;
            const size_t at = buffer_.size();
            buffer_.resize(at + clusterBytes, 0);
            if (v_.ReadVolumeSectors(FirstSectorOf(c), static_cast<uint16_t>(v_.sectorsPerCluster),
                                     buffer_.data() + at) != 0) {
                buffer_.resize(at);  // what was read before stays usable
                break;
            }
            if (!single_) read_.push_back(c);
            if (halfRule && FailsHalfRule(buffer_.data() + at, clusterBytes)) return GiveUp();
        }
        return -1;
    }

    bool CompleteScanActive() const {
        const CompleteScanState* state = s_.completeScanState.get();
        return state != nullptr && state->active;
    }

    // With the complete scan on, the entries a driver deleted by zeroing their first byte are
    // read as deleted entries too.
    void MarkZeroMarkedEntriesDeleted() {
        for (size_t off = 0; off + DIR_ENTRY_SIZE <= buffer_.size(); off += DIR_ENTRY_SIZE)
            if (IsZeroMarkedEntry(buffer_.data() + off)) buffer_[off] = DIR_ENTRY_DELETED;
    }

    // The complete scan puts lost directories under the directory whose entry names them.
    void RememberSubdirectoryName(uint32_t start, const std::string& name) {
        if (CompleteScanState* state = s_.completeScanState.get(); state && state->active)
            state->subdirectoryNames.try_emplace(
                start, CompleteScanState::SubdirectoryName{name, parent_.startCluster});
    }

    int ReadRootRegion() {
        s_.blankEntry.inRootRegion = 1;
        buffer_.assign(static_cast<size_t>(v_.rootDirSectors) * v_.bytesPerSector, 0);
        if (v_.ReadVolumeSectors(v_.rootDirStart, v_.rootDirSectors, buffer_.data()) != 0)
            return GiveUpAfterReadFailure(v_.rootDirStart);
        return -1;
    }

    // Reads cluster `c`, number `k` of the `clusters` the buffer holds: the first time with
    // the clusters after it that the chain takes one after another on the disk, as a
    // directory's mostly lie, in one request past the read-ahead (the directories lie far
    // apart, among files); alone where that request fails, so that a failure stops the chain
    // where it did.
    bool ReadChainCluster(uint32_t c, size_t k, size_t clusters) {
        if (k < chainReadUpTo_) return true;  // came with an earlier cluster
        const size_t most = std::max<size_t>(1, WALK_METADATA_REQUEST_BYTES / v_.bytesPerCluster);
        size_t run = 1;
        for (uint32_t at = c; k + run < clusters && run < most && v_.FatEntry(at) == at + 1; ++at)
            ++run;
        const uint32_t sector = FirstSectorOf(c);
        uint8_t* target = buffer_.data() + k * v_.bytesPerCluster;
        if (run > 1 &&
            v_.ReadScatteredSectors(sector, static_cast<uint32_t>(run) * v_.sectorsPerCluster,
                                    target) == 0) {
            chainReadUpTo_ = k + run;
            return true;
        }
        return v_.ReadScatteredSectors(sector, v_.sectorsPerCluster, target) == 0;
    }

    int ReadChain() {
        const bool fat32Root = Volume::kIsFat32 && parentIndex_ == 0;
        uint32_t c = fat32Root ? RootCluster() : parent_.startCluster;
        const uint32_t n = v_.ChainLength(c);
        if (n == 0) return WALK_NO_CHAIN;
        s_.blankEntry.inRootRegion = fat32Root ? 1 : 0;
        s_.blankEntry.dirFirstSector = fat32Root ? RootDirSector() : parent_.firstSector;
        s_.blankEntry.dirStartCluster = c;

        const size_t clusterBytes = v_.bytesPerCluster;
        const size_t readable = std::max<size_t>(1, WALK_MAX_DIRECTORY_BYTES / clusterBytes);
        const size_t clusters = std::min<size_t>(n, readable);
        buffer_.assign(clusters * clusterBytes, 0);
        failingEntries_ = 0;
        for (size_t k = 0; !v_.IsEndOfChainValue(c) && c != 0; ++k) {
            if (k + 1 > n) return GiveUp();
            if (k == clusters) break;  // beyond the largest directory FAT allows
            // A chain that runs into clusters another directory was read from is cross-linked:
            // the directory ends there, so that no cluster is read as a directory twice.
            if (!s_.walkedDirectories.insert(c).second && k > 0) {
                buffer_.resize(k * clusterBytes);
                break;
            }
            read_.push_back(c);
            uint8_t* target = buffer_.data() + k * clusterBytes;
            if (!ReadChainCluster(c, k, clusters)) return GiveUpAfterReadFailure(FirstSectorOf(c));
            if (!fat32Root && FailsHalfRule(target, clusterBytes)) return GiveUp();
            c = v_.FatEntry(c);
        }
        if (parent_.kind == KIND_DELETED_DIR && !fat32Root)
            return ReadContinuation(parent_.startCluster, true);
        return -1;
    }

    // Half of a cluster's entries (rounded down) failing the checks, counted over all clusters
    // read so far, means the clusters no longer hold this directory.
    bool FailsHalfRule(const uint8_t* cluster, size_t bytes) {
        int m = 0;
        for (size_t off = 0; off + DIR_ENTRY_SIZE <= bytes; off += DIR_ENTRY_SIZE)
            if (IsCountedByHalfRule(cluster + off)) ++m;
        for (size_t off = 0; off + DIR_ENTRY_SIZE <= bytes; off += DIR_ENTRY_SIZE) {
            const uint8_t* e = cluster + off;
            if (!IsCountedByHalfRule(e)) continue;
            if (v_.CheckEntry(e, s_.blankEntry.inDeletedDir) == 0) continue;
            if (++failingEntries_ >= m / 2) return true;
        }
        return false;
    }

    static bool IsCountedByHalfRule(const uint8_t* e) {
        return e[DIR_NAME] != DIR_ENTRY_END && e[DIR_ATTRIBUTES] != ATTR_LONG_NAME;
    }

    int GiveUp() { return 0; }
    int GiveUpAfterReadFailure(uint64_t sector) {
        NoteUnreadableDirectory(s_, parentIndex_, sector, v_.SourceOffset(), v_.bytesPerSector,
                                errno);
        // Without its root a volume shows nothing at all: that is a drive failure, not an
        // empty disk.
        if (depth_ == 0) s_.rootFailed = 1;
        return Volume::kIsFat32 ? 1 : 0;
    }

    // The entry loop: up to ten entries past the end mark are still read; volume labels and
    // entries that fail the plausibility checks are skipped; deleted and live entries go on to
    // their own steps.
    void ExamineEntries() {
        bool endSeen = false;
        int countdown = 10;
        const size_t count = buffer_.size() / DIR_ENTRY_SIZE;
        keepsHighWords_ = DeletingDriverKeptHighWords();
        guessedStarts_.assign(count, 0);
        previousTailSector_ = 0;
        for (size_t i = 0; i < count; ++i) {
            if (endSeen && --countdown == 0) break;
            const size_t offset = i * DIR_ENTRY_SIZE;
            const uint8_t* e = buffer_.data() + offset;
            if (e[DIR_NAME] == DIR_ENTRY_END) {
                endSeen = true;
                continue;
            }
            const uint8_t attr = e[DIR_ATTRIBUTES];
            if (attr != ATTR_LONG_NAME) {
                if ((attr & ATTR_VOLUME_LABEL) && !(attr & ATTR_DIRECTORY)) continue;
                // A date or time field alone does not drop an entry whose other fields are
                // sound: drivers and devices write all kinds (its rating reason names it).
                constexpr int kTimeFlags = ENTRY_BAD_DATE | ENTRY_BAD_TIME;
                if ((v_.CheckEntry(e, s_.blankEntry.inDeletedDir) & ~kTimeFlags) != 0) continue;
            }
            if (e[DIR_NAME] == DIR_ENTRY_DELETED) {
                ExamineDeletedEntry(e, offset);
            } else {
                nameSource_ = FIRST_CHAR_KEPT;
                NoteLiveName(e);
                if (!ExamineLiveEntry(e, offset)) return;  // undone
            }
        }
    }

    // Deleted entries: a directory is stored when its start cluster is free and does not lead
    // back up the tree, a file when its clusters from the start on are free for its size; on
    // FAT32 a start whose high word a driver cleared is guessed first.
    void ExamineDeletedEntry(const uint8_t* e, size_t offset) {
        const uint8_t attr = e[DIR_ATTRIBUTES];
        if (attr == ATTR_LONG_NAME) return;
        uint32_t start = v_.EntryStartCluster(e);
        const std::string name =
            NameDeletedEntry(buffer_.data(), offset, LongNamesOn(), CodePage());
        nameSource_ = DeletedNameSource(e, name);
        if (nameEvidence_ != nullptr && nameSource_ != FIRST_CHAR_LOST)
            NoteKnownName(*nameEvidence_, name);
        if (attr & ATTR_DIRECTORY) {
            // A directory has no size; any nonzero one lets the high-word test ask about it.
            if (!keepsHighWords_ &&
                MayHaveLostHighWord(v_, ReadLe16(e + DIR_CLUSTER_HIGH), start, 1)) {
                start = ChooseDirectoryStart(v_, start);
                guessedStarts_[offset / DIR_ENTRY_SIZE] = start;
            }
            if (single_ && depth_ == 1) {
                RememberSubdirectoryName(start, name);
                return;
            }
            // A deleted directory's record carries the mark as its size: its start cluster is
            // tested as the start of a file that small.
            if (v_.IsFreeStart(start, UNUSED_FIELD) != 1) return;
            if (ConflictsWithAncestors(start)) return;
            StoreDeletedDirectory(e, start, name);
        } else {
            const uint32_t size = ReadLe32(e + DIR_SIZE);
            StartChoice choice{start, START_AS_STORED, false};
            if (!keepsHighWords_ &&
                MayHaveLostHighWord(v_, ReadLe16(e + DIR_CLUSTER_HIGH), start, size)) {
                choice = ChooseStartCluster(v_, start, size, name, NeighbourStarts(offset),
                                            previousTailSector_);
                guessedStarts_[offset / DIR_ENTRY_SIZE] = choice.start;
            }
            if (v_.IsFreeStart(choice.start, size) != 1) return;
            StoreFile(e, choice, size, name);
            previousTailSector_ = TailSector(choice.start, size, name);
        }
    }

    // A directory in which some deleted entry kept a high word was cleaned up by a driver that
    // keeps them (mtools, Linux): its entries whose high word is 0 start where they say.
    bool DeletingDriverKeptHighWords() const {
        if constexpr (!Volume::kIsFat32) return true;
        for (size_t off = 0; off + DIR_ENTRY_SIZE <= buffer_.size(); off += DIR_ENTRY_SIZE) {
            const uint8_t* e = buffer_.data() + off;
            if (e[DIR_NAME] == DIR_ENTRY_DELETED && e[DIR_ATTRIBUTES] != ATTR_LONG_NAME &&
                ReadLe16(e + DIR_CLUSTER_HIGH) != 0)
                return true;
        }
        return false;
    }

    // The start clusters of the nearest entries before and after the one at `offset` whose
    // start is known: live entries and deleted ones whose start was already chosen.
    std::vector<uint32_t> NeighbourStarts(size_t offset) const {
        constexpr size_t kLookAround = 64;  // entries each way
        const size_t here = offset / DIR_ENTRY_SIZE;
        const size_t count = buffer_.size() / DIR_ENTRY_SIZE;
        std::vector<uint32_t> starts;
        for (size_t d = 1; d <= kLookAround && d <= here; ++d) {
            if (const uint32_t s = KnownStart(here - d)) {
                starts.push_back(s);
                break;
            }
        }
        for (size_t d = 1; d <= kLookAround && here + d < count; ++d) {
            if (const uint32_t s = KnownStart(here + d)) {
                starts.push_back(s);
                break;
            }
        }
        return starts;
    }

    // Where the last bytes of a deleted file the content checks look at begin, when they look
    // at its end (0: they do not).
    uint64_t TailSector(uint32_t start, uint32_t size, const std::string& name) const {
        if (size <= CONTENT_TAIL_BYTES || !HasEndMark(ContentTypeOfName(name))) return 0;
        return FirstSectorOf(start) + (size - CONTENT_TAIL_BYTES) / v_.bytesPerSector;
    }

    uint32_t KnownStart(size_t entryIndex) const {
        if (guessedStarts_[entryIndex] != 0) return guessedStarts_[entryIndex];
        const uint8_t* e = buffer_.data() + entryIndex * DIR_ENTRY_SIZE;
        const uint8_t attr = e[DIR_ATTRIBUTES];
        if (e[DIR_NAME] == DIR_ENTRY_END || e[DIR_NAME] == DIR_ENTRY_DELETED ||
            e[DIR_NAME] == '.' || attr == ATTR_LONG_NAME || (attr & ATTR_VOLUME_LABEL))
            return 0;
        const uint32_t start = v_.EntryStartCluster(e);
        return start >= 2 && start < v_.clusterLimit ? start : 0;
    }

    // Live entries: a live subdirectory that does not lead back up the tree is stored to be
    // walked; inside a deleted directory, a live file whose clusters are free is stored as one
    // of its files. Returns false when the call was undone and the loop must end.
    bool ExamineLiveEntry(const uint8_t* e, size_t offset) {
        const uint8_t attr = e[DIR_ATTRIBUTES];
        const uint32_t start = v_.EntryStartCluster(e);
        if (Volume::kIsFat32 && start > v_.clusterLimit - 1) return true;
        if (attr == ATTR_LONG_NAME) return true;
        const uint32_t size = ReadLe32(e + DIR_SIZE);
        if (attr & ATTR_DIRECTORY) {
            if (!IsDotEntry(e) && parent_.kind != KIND_DELETED_DIR && start < v_.clusterLimit &&
                !ConflictsWithAncestors(start)) {
                StoreLiveDirectory(e, offset, start);
                return true;
            }
            if (!IsDotEntry(e) && parent_.kind == KIND_DELETED_DIR)
                RememberSubdirectoryName(start,
                                         NameLiveDirectory(buffer_.data(), offset, CodePage()));
            if (single_) return AddToTally(size, true);
            return true;
        }
        if (parent_.kind != KIND_DELETED_DIR) return true;
        if (!AddToTally(size, parentIndex_ != 0)) return false;
        if (v_.IsFreeStart(start, size) != 1) return true;
        StoreFile(e, StartChoice{start, START_AS_STORED, false}, size,
                  NameFileOfDeletedDirectory(buffer_.data(), offset, LongNamesOn(), CodePage()));
        return true;
    }

    // A deleted directory whose live files need more clusters than the volume has is no
    // directory: undo what this call stored.
    bool AddToTally(uint32_t size, bool mayUndo) {
        v_.clusterTally += static_cast<double>(size) / v_.bytesPerCluster;
        if (v_.clusterTally > v_.clusterLimit && mayUndo) {
            Undo();
            return false;
        }
        return true;
    }

    // Undoing: the records this call stored are removed again.
    void Undo() {
        for (int i = pos_; i > parentIndex_; --i) {
            if (s_.entries[i].kind == KIND_FILE) s_.walkProgress.FileUndone();
            s_.entries.RemoveAt(i);
            --s_.foundCount;
        }
        pos_ = parentIndex_;
        s_.foundInDir = 0;
    }

    void StoreDeletedDirectory(const uint8_t* e, uint32_t start, const std::string& name) {
        FoundEntry& r = BeginRecord(e);
        r.kind = KIND_DELETED_DIR;
        s_.entries.SetName(r, name);
        r.startCluster = start;
        r.firstSector = FirstSectorOf(start);
        r.size = UNUSED_FIELD;
        std::copy_n(e, DIR_ENTRY_SIZE, r.rawEntry);
        SetFatEntryTimes(r, e);
        Store();
    }

    void StoreFile(const uint8_t* e, const StartChoice& choice, uint32_t size,
                   const std::string& name) {
        const uint32_t start = choice.start;
        FoundEntry& r = BeginRecord(e);
        r.kind = KIND_FILE;
        s_.entries.SetName(r, name);
        const RatingVerdict verdict = v_.RateClusters(start, size);
        r.rating = verdict.rating;
        r.reason = verdict.reason;
        r.reasonValue = verdict.cluster;
        r.startGuess = choice.guess;
        if (choice.unsure) {
            r.rating = RATING_FAIR;
            r.reason = REASON_START_UNSURE;
            if (choice.unreadableSectors > 0) {
                r.reason = REASON_UNREADABLE;
                r.reasonValue = choice.unreadableSectors;
            }
        }
        if (choice.fairAtBest) r.rating = RATING_FAIR;
        r.startCluster = start;
        r.firstSector = FirstSectorOf(start);
        r.size = size;
        std::copy_n(e, DIR_ENTRY_SIZE, r.rawEntry);
        SetFatEntryTimes(r, e);
        Store();
        s_.walkProgress.FileFound();
    }

    void StoreLiveDirectory(const uint8_t* e, size_t offset, uint32_t start) {
        FoundEntry& r = BeginRecord(e);
        r.kind = KIND_DIR;
        s_.entries.SetName(r, NameLiveDirectory(buffer_.data(), offset, CodePage()));
        r.firstSector = FirstSectorOf(start);
        r.startCluster = start;
        // Pruning may drop it; a lost directory that belongs in it brings it back.
        if (CompleteScanState* state = s_.completeScanState.get(); state && state->active)
            state->liveDirectories.try_emplace(
                start,
                CompleteScanState::LiveDirectory{r, parentIndex_ == 0 ? 0 : parent_.startCluster});
        Store();
    }

    // The names this call reads are evidence for lost first letters, kept under the
    // directory's key with its own name and its parent's key.
    void BeginNameEvidence() {
        if (!s_.request.guessNames) return;
        const uint32_t key =
            s_.blankEntry.inRootRegion != 0 ? ROOT_REGION_KEY : s_.blankEntry.dirStartCluster;
        nameEvidence_ = &s_.nameEvidence.directories[key];
        if (parentIndex_ == 0) return;
        nameEvidence_->parent = DirectoryKeyOf(parent_);
        nameEvidence_->name = parent_.name;
    }

    void NoteLiveName(const uint8_t* e) {
        if (nameEvidence_ == nullptr || IsDotEntry(e) || e[DIR_ATTRIBUTES] == ATTR_LONG_NAME)
            return;
        NoteKnownName(*nameEvidence_, FormatShortName(e, CodePage()));
    }

    // Whether the deleted-entry rule gave `name` its first character, and from what: the
    // long name itself, or the 8.3 name whose letter the slots' checksum confirmed.
    uint8_t DeletedNameSource(const uint8_t* e, const std::string& name) const {
        if (name.empty() || name[0] == '?') return FIRST_CHAR_LOST;
        uint8_t lost[DIR_ENTRY_SIZE];
        std::copy_n(e, DIR_ENTRY_SIZE, lost);
        lost[DIR_NAME] = '?';
        const std::string rest = FormatShortName(lost, CodePage()).substr(1);
        constexpr size_t kLongestCharacter = 4;  // bytes of one character in UTF-8
        const bool shortName = name.size() > rest.size() &&
                               name.size() - rest.size() <= kLongestCharacter &&
                               name.ends_with(rest);
        return shortName ? FIRST_CHAR_CHECKSUM : FIRST_CHAR_LONG_NAME;
    }

    FoundEntry& BeginRecord(const uint8_t* e) {
        s_.currentEntry = s_.blankEntry;
        s_.currentEntry.firstCharFrom = nameSource_;
        s_.currentEntry.attributes = e[DIR_ATTRIBUTES];
        s_.currentEntry.level = depth_ + 1;
        return s_.currentEntry;
    }

    void Store() {
        ++pos_;
        s_.entries.InsertAt(pos_, s_.currentEntry);
        ++s_.foundCount;
        s_.foundInDir = 1;
    }

    uint32_t FirstSectorOf(uint32_t cluster) const {
        return (cluster - 2) * v_.sectorsPerCluster + v_.firstDataSector;
    }

    // Recursion: walk every subdirectory stored by this call, then tell the parent what was
    // found.
    void RecurseIntoSubdirectories() {
        const int childLevel = depth_ + 1;
        AncestorClustersScope ancestors(v_.ancestorClusters, read_);
        for (int i = parentIndex_ + 1; i < s_.entries.GetSize(); ++i) {
            const FoundEntry& child = s_.entries[i];
            if (child.level < childLevel) break;
            if (child.level > childLevel) continue;
            if (child.attributes & ATTR_DIRECTORY) {
                if (depth_ == 0) s_.walkProgress.RootDirectoryStarted();
                if (ShouldWalk(child, childLevel)) ScanDirectory(v_, s_, i, childLevel);
                if (s_.entries[i].holdsFound == 1)
                    MarkParentHoldsFound();
                else
                    s_.entries[i].pruneMark = 1;
            } else {
                MarkParentHoldsFound();
            }
        }
    }

    // A directory that several entries share is walked once, and one that starts inside the
    // chain of a directory already read is not walked: on a damaged volume every level of a
    // tree can hold such entries, and walking each would double the walk at every level.
    bool ShouldWalk(const FoundEntry& child, int childLevel) {
        if (childLevel > WALK_MAX_DEPTH) {
            s_.depthLimitReached = 1;
            return false;
        }
        return s_.walkedDirectories.insert(child.startCluster).second;
    }

    void MarkParentHoldsFound() {
        FoundEntry& p = s_.entries[parentIndex_];
        p.holdsFound = 1;
        if (p.kind != KIND_DELETED_DIR) p.kind = KIND_DIR;
    }

    bool LongNamesOn() const { return s_.request.longNames; }
    const OemCodePage& CodePage() const { return s_.request.codePage; }
    uint32_t RootCluster() const {
        if constexpr (Volume::kIsFat32) return v_.rootCluster;
        return 0;
    }
    uint32_t RootDirSector() const {
        if constexpr (Volume::kIsFat32) return v_.rootDirSector;
        return 0;
    }

    Volume& v_;
    ScanState& s_;
    const int parentIndex_;
    const int depth_;
    int pos_;
    FoundEntry parent_{};
    bool single_ = false;
    std::vector<uint8_t> buffer_;
    std::vector<uint32_t> read_;  // the clusters of the directory, as read
    size_t chainReadUpTo_ = 0;    // the chain's clusters before this one are in the buffer
    int failingEntries_ = 0;
    bool keepsHighWords_ = true;
    std::vector<uint32_t> guessedStarts_;     // per entry: the start chosen for a lost high word
    uint64_t previousTailSector_ = 0;         // of the deleted file stored last (TailSector)
    DirectoryNames* nameEvidence_ = nullptr;  // where this directory's names go, if anywhere
    uint8_t nameSource_ = FIRST_CHAR_KEPT;    // of the entry being examined
};

}  // namespace walk_detail

template <class Volume>
int WalkDirectory(Volume& v, ScanState& s, int parentIndex, int depth) {
    return walk_detail::DirectoryCall<Volume>(v, s, parentIndex, depth).Run();
}

// Removes the directory records whose subtrees hold no file, and counts the files that stay.
inline void PruneEntryList(ScanState& s) {
    s.deletedFileCount = 0;
    for (int i = std::min(s.foundCount, s.entries.GetSize() - 1); i >= 1; --i) {
        const FoundEntry& r = s.entries[i];
        if (r.kind == KIND_FILE && r.pruneMark == 0) ++s.deletedFileCount;
        if (r.pruneMark == 1) {
            s.entries.RemoveAt(i);
            --s.foundCount;
        }
    }
}

// The standard scan of a volume whose boot sector and FAT are in hand: drive record, walk from
// the root, pruning, and the progress window closed again.
template <class Volume>
void RunStandardScan(Volume& v, ScanState& s) {
    StoreDriveRecord(s);
    s.foundInDir = 0;
    s.rootDirCount = 0;
    s.walkedDirectories.clear();
    ScanDirectory(v, s, 0, 0);
    // The complete scan still needs to know which clusters were read as directories.
    if (!s.request.completeScan) std::unordered_set<uint32_t>().swap(s.walkedDirectories);
    PruneEntries(v, s);
    s.walkProgress.Close();
    s.standardScanDone = 1;
}
