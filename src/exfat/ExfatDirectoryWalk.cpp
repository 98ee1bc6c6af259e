#include <algorithm>
#include <cerrno>
#include <cstring>

#include "exfat/ExfatClusterPlan.h"
#include "exfat/ExfatEntrySet.h"
#include "exfat/ExfatVolume.h"
#include "scan/CompleteScanState.h"
#include "scan/DirectoryWalk.h"
#include "scan/EntryChecks.h"
#include "scan/RatingReason.h"
#include "scan/UnreadableDirectories.h"
#include "seams/ScanDialogs.h"
#include "volume/ExfatLayout.h"
#include "volume/LittleEndian.h"

// The exFAT walk. As on FAT, a directory is read whole before its entries are looked at (so
// that entry sets across cluster boundaries are at hand), every record is inserted right
// behind the one stored before it, and subdirectories are walked only after all of a
// directory's own entries are stored: the entry list stays in depth-first order.
//
// What a delete leaves on exFAT is the whole entry set with bit 7 of each type cleared, so a
// deleted set is believed only when it is still one consistent set (ExfatEntrySet), and the
// clusters it names are checked against the allocation bitmap before they count.

namespace {

// A live set is the volume's own structure and needs only its shape; a deleted one must
// prove it is unchanged in every way but the checksum.
constexpr int LIVE_SET_FATAL = EXFAT_SET_BAD_COUNT | EXFAT_SET_BAD_STREAM | EXFAT_SET_BAD_NAME;

class ExfatDirectoryCall {
  public:
    ExfatDirectoryCall(ExfatVolume& v, ScanState& s, int parentIndex, int depth)
        : v_(v), s_(s), parentIndex_(parentIndex), depth_(depth), pos_(parentIndex) {}

    int Run() {
        if (!s_.walkProgress.DirectoryStarted()) return 0;  // stopped: nothing read or stored
        s_.foundInDir = 0;
        parent_ = s_.entries[parentIndex_];
        inDeletedDir_ = parent_.kind == KIND_DELETED_DIR;
        s_.blankEntry.inDeletedDir = inDeletedDir_ ? 1 : 0;
        if (!ReadDirectory()) return 0;
        ExamineEntries();
        if (depth_ == 0) FinishRootCall(s_, pos_);
        std::vector<uint8_t>().swap(buffer_);  // free before the recursion goes deeper
        RecurseIntoSubdirectories();
        return 0;
    }

  private:
    bool ReadDirectory() {
        const uint64_t maxClusters = EXFAT_MAX_DIRECTORY_BYTES / v_.bytesPerCluster + 1;
        std::vector<uint32_t> clusters;
        if (parentIndex_ == 0) {
            s_.blankEntry.inRootRegion = 1;
            clusters = v_.FollowClusters(v_.rootCluster, maxClusters, false, false);
        } else {
            s_.blankEntry.inRootRegion = 0;
            const uint8_t* stream = parent_.rawEntry;
            const uint64_t length = ReadLe64(stream + EXFAT_STREAM_DATA_LENGTH);
            const bool noFatChain = (stream[EXFAT_STREAM_FLAGS] & EXFAT_NO_FAT_CHAIN) != 0;
            // A deleted directory's chain is followed only over free clusters: one in use
            // belongs to something written since.
            clusters = v_.FollowClusters(parent_.startCluster,
                                         std::min(ExfatClustersFor(v_, length), maxClusters),
                                         noFatChain, inDeletedDir_);
            if (inDeletedDir_) AddContinuation(clusters);
        }
        // No cluster is read as a directory twice: a cross-linked directory ends there.
        for (size_t k = 0; k < clusters.size(); ++k) {
            if (!s_.walkedDirectories.insert(clusters[k]).second && k > 0) {
                clusters.resize(k);
                break;
            }
        }
        if (!clusters.empty()) {
            s_.blankEntry.dirStartCluster = clusters.front();
            s_.blankEntry.dirFirstSector =
                static_cast<uint32_t>(v_.ClusterSector(clusters.front()));
            // What could be read is examined; the directory is named all the same, since
            // what it held past the failed read is missing.
            if (!v_.ReadClusters(clusters, buffer_)) {
                const uint32_t failed = clusters[buffer_.size() / v_.bytesPerCluster];
                NoteUnreadableDirectory(s_, parentIndex_, v_.ClusterSector(failed),
                                        v_.SourceOffset(), v_.bytesPerSector, errno);
            }
        }
        if (buffer_.empty() && parentIndex_ == 0) s_.rootFailed = 1;
        return !buffer_.empty();
    }

    // The complete scan found where a lost directory goes on, or a deleted one whose FAT chain
    // the delete cleared: those clusters are read behind what the entry names.
    void AddContinuation(std::vector<uint32_t>& clusters) const {
        const CompleteScanState* state = s_.completeScanState.get();
        const std::vector<uint32_t>* later = state != nullptr && !clusters.empty()
                                                 ? state->ContinuationOf(clusters.front())
                                                 : nullptr;
        if (later == nullptr) return;
        for (uint32_t c : *later)
            if (std::find(clusters.begin(), clusters.end(), c) == clusters.end())
                clusters.push_back(c);
    }

    void ExamineEntries() {
        const size_t count = buffer_.size() / EXFAT_ENTRY_SIZE;
        size_t i = 0;
        while (i < count) {
            const uint8_t* e = buffer_.data() + i * EXFAT_ENTRY_SIZE;
            const uint8_t type = e[EXFAT_ENTRY_TYPE];
            if (type == EXFAT_TYPE_END) break;
            if ((type | EXFAT_IN_USE) != EXFAT_TYPE_FILE) {
                ++i;
                continue;
            }
            const ExfatEntrySet set = ReadExfatEntrySet(e, count - i, v_.upcase);
            const int fatal = set.inUse ? LIVE_SET_FATAL : EXFAT_SET_INCONSISTENT;
            if ((set.problems & fatal) != 0) {
                ++i;
                continue;
            }
            Examine(set);
            i += set.EntryCount();
        }
    }

    void Examine(const ExfatEntrySet& set) {
        if (set.inUse && !inDeletedDir_) {
            ExamineLiveSet(set);
        } else if (set.IsDirectory()) {
            // A deleted directory whose first cluster is in use again was overwritten, or is
            // the leftover of a rename whose live directory the walk reads anyway.
            if (v_.IsHeapCluster(set.firstCluster) && v_.bitmap.IsFree(set.firstCluster))
                StoreDirectory(set, KIND_DELETED_DIR);
        } else if (FitsTheVolume(set)) {
            StoreFile(set);
        }
    }

    void ExamineLiveSet(const ExfatEntrySet& set) {
        if (set.firstCluster != 0) v_.liveStarts.insert(set.firstCluster);
        if (set.IsDirectory() && v_.IsHeapCluster(set.firstCluster)) StoreDirectory(set, KIND_DIR);
    }

    bool FitsTheVolume(const ExfatEntrySet& set) const {
        if (set.dataLength == 0) return true;
        if (!v_.IsHeapCluster(set.firstCluster)) return false;
        return ExfatClustersFor(v_, set.dataLength) <= v_.clusterCount;
    }

    // The rating from the allocation bitmap, with its reason.
    RatingVerdict Rate(const ExfatEntrySet& set) {
        if (set.problems & EXFAT_SET_BAD_CHECKSUM) return {RATING_FAIR, REASON_SET_CHECKSUM, 0};
        if (set.dataLength == 0) return {RATING_EMPTY, REASON_EMPTY, 0};
        ExfatClusterPlan plan;
        if (PlanExactClusters(v_, set.firstCluster, set.dataLength, set.NoFatChain(), plan) &&
            plan.allFree)
            return {RATING_GOOD, REASON_ALL_FREE, 0};
        // The clusters the entry names from its start on, as far as the heap goes; a damaged
        // entry may claim the whole heap, so only the first ones are named.
        constexpr uint64_t kNamedClustersMax = 65536;
        const uint64_t clusters = std::min(ExfatClustersFor(v_, set.dataLength), kNamedClustersMax);
        for (uint64_t k = 0; k < clusters; ++k) {
            const uint64_t c = uint64_t{set.firstCluster} + k;
            if (!v_.IsHeapCluster(c)) return {RATING_FAIR, REASON_PAST_END, 0};
            if (!v_.IsFreeCluster(static_cast<uint32_t>(c)))
                return {RATING_FAIR, REASON_CLUSTER_IN_USE, static_cast<uint32_t>(c)};
        }
        return {RATING_FAIR, REASON_CHAIN_UNSURE, 0};
    }

    FoundEntry& BeginRecord(const ExfatEntrySet& set) {
        s_.currentEntry = s_.blankEntry;
        FoundEntry& r = s_.currentEntry;
        r.attributes = static_cast<uint8_t>(set.attributes & 0xFF);
        r.level = depth_ + 1;
        s_.entries.SetName(r, Utf16ToUtf8(set.name));
        r.startCluster = set.firstCluster;
        r.firstSector = v_.IsHeapCluster(set.firstCluster)
                            ? static_cast<uint32_t>(v_.ClusterSector(set.firstCluster))
                            : 0;
        std::memcpy(r.rawEntry, set.streamEntry, sizeof r.rawEntry);
        r.created = set.created;
        r.modified = set.modified;
        r.accessed = set.accessed;
        return r;
    }

    void StoreDirectory(const ExfatEntrySet& set, int32_t kind) {
        FoundEntry& r = BeginRecord(set);
        r.kind = kind;
        r.size = UNUSED_FIELD;
        Store();
    }

    void StoreFile(const ExfatEntrySet& set) {
        FoundEntry& r = BeginRecord(set);
        r.kind = KIND_FILE;
        const RatingVerdict verdict = Rate(set);
        r.rating = verdict.rating;
        r.reason = verdict.reason;
        r.reasonValue = verdict.cluster;
        r.size = set.dataLength;
        Store();
        s_.walkProgress.FileFound();
    }

    void Store() {
        ++pos_;
        s_.entries.InsertAt(pos_, s_.currentEntry);
        ++s_.foundCount;
        s_.foundInDir = 1;
    }

    static bool IsDirectoryRecord(const FoundEntry& r) {
        return r.kind == KIND_DIR || r.kind == KIND_DELETED_DIR;
    }

    void RecurseIntoSubdirectories() {
        const int childLevel = depth_ + 1;
        for (int i = parentIndex_ + 1; i < s_.entries.GetSize(); ++i) {
            const FoundEntry& child = s_.entries[i];
            if (child.level < childLevel) break;
            if (child.level > childLevel || !IsDirectoryRecord(child)) continue;
            if (childLevel > WALK_MAX_DEPTH) {
                s_.depthLimitReached = 1;
                return;
            }
            if (depth_ == 0) s_.walkProgress.RootDirectoryStarted();
            if (s_.walkedDirectories.count(child.startCluster) == 0)
                ScanDirectory(v_, s_, i, childLevel);
        }
    }

    ExfatVolume& v_;
    ScanState& s_;
    const int parentIndex_;
    const int depth_;
    int pos_;
    FoundEntry parent_{};
    bool inDeletedDir_ = false;
    std::vector<uint8_t> buffer_;
};

}  // namespace

int ScanDirectory(ExfatVolume& volume, ScanState& scan, int parentIndex, int depth) {
    return ExfatDirectoryCall(volume, scan, parentIndex, depth).Run();
}

// Marks the directories with a file below them, walking the list backwards: `deepest` is the
// deepest level whose records seen so far (up to the next shallower one) hold a file.
static void MarkFoundBranches(FoundEntryArray& entries) {
    int deepest = -1;
    for (int i = entries.GetSize() - 1; i >= 0; --i) {
        FoundEntry& r = entries[i];
        if (IsSentinel(r)) {
            deepest = -1;
            continue;
        }
        const bool holds = deepest > r.level;
        deepest = std::min(deepest, r.level);
        const bool isDirectory = i == 0 || r.kind == KIND_DIR || r.kind == KIND_DELETED_DIR;
        if (r.kind == KIND_FILE || (isDirectory && holds)) deepest = r.level;
        if (!isDirectory) continue;
        if (holds) {
            r.holdsFound = 1;
            if (r.kind != KIND_DELETED_DIR) r.kind = KIND_DIR;
        } else if (i != 0) {
            r.pruneMark = 1;
        }
    }
}

void PruneEntries(ExfatVolume& volume, ScanState& scan) {
    DropRenameLeftovers(volume, scan);
    MarkFoundBranches(scan.entries);
    PruneEntryList(scan);
}
