#include <algorithm>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "exfat/ExfatDirectoryCluster.h"
#include "exfat/ExfatFileLayout.h"
#include "exfat/ExfatVolume.h"
#include "scan/BlankEntry.h"
#include "scan/CarveAhead.h"
#include "scan/CarveStage.h"
#include "scan/CompleteScanState.h"
#include "scan/FreeSpaceReader.h"
#include "volume/ExfatLayout.h"
#include "volume/LittleEndian.h"

// The complete scan of an exFAT volume. Before the walk, every free cluster (by the allocation
// bitmap) is judged (ClassifyExfatDirectoryCluster) and the directory clusters are tied into
// directories (a set running across a boundary, else a full cluster going on in the next free
// one): the walk then reads a deleted directory whose FAT chain the delete cleared with the
// clusters it goes on in. After the walk, each directory that no entry reached is read by the
// walk as a lost directory: named by its first cluster, at level 1 after the walk's end record,
// with what it holds below it, its deleted subdirectories walked as the walk walks them. exFAT
// keeps no "..", so a lost directory is placed under another only when an entry there names it.

namespace {

class ExfatFreeSpaceSearch {
  public:
    ExfatFreeSpaceSearch(ExfatVolume& v, const Seams& seams, CompleteScanState& state)
        : v_(v), seams_(seams), state_(state) {
        rules_.clusterLimit = v.clusterLimit;
        rules_.clusterCount = v.clusterCount;
        rules_.bytesPerCluster = v.bytesPerCluster;
        rules_.upcase = &v.upcase;
    }

    // False when the user stopped the search.
    bool Run() {
        FreeClusterBitmap& free = state_.ownFreeClusters;
        free.BuildFrom(v_.clusterLimit, [this](uint32_t c) { return v_.bitmap.IsFree(c); });
        state_.freeClusters = &free;
        const bool whole =
            ReadFreeSpace(v_, seams_, free,
                          [this](uint32_t cluster, const uint8_t* bytes, ClusterSource& source) {
                              ExfatClusterShape shape =
                                  ClassifyExfatDirectoryCluster(bytes, v_.bytesPerCluster, rules_);
                              if (shape.Kept())
                                  found_.push_back({cluster, std::move(shape)});
                              else
                                  NoteCarveStart(v_, state_, cluster, bytes, source);
                          });
        TieClusters(free);
        for (size_t i = 0; i < found_.size(); ++i)
            if (IsHead(i) && next_[i] != kNone)
                state_.continuations[found_[i].cluster] = ChainFrom(i);
        state_.directoryHeads = HeadsInOrder();
        return whole;
    }

  private:
    struct Found {
        uint32_t cluster;
        ExfatClusterShape shape;
    };
    static constexpr size_t kNone = static_cast<size_t>(-1);

    size_t IndexOf(uint32_t cluster) const {
        const auto it = std::lower_bound(found_.begin(), found_.end(), cluster,
                                         [](const Found& f, uint32_t c) { return f.cluster < c; });
        return it != found_.end() && it->cluster == cluster
                   ? static_cast<size_t>(it - found_.begin())
                   : kNone;
    }

    // First the ties that a set running across a boundary proves, then a full cluster without
    // one goes on in the next free cluster, where a driver puts it on a volume that was not
    // fragmented, else in the cluster after the data of its last file, where a driver that
    // allocates in order put it when that file was written. No cluster continues two.
    void TieClusters(const FreeClusterBitmap& free) {
        next_.assign(found_.size(), kNone);
        claimed_.assign(found_.size(), false);
        proven_.assign(found_.size(), false);
        for (size_t i = 0; i < found_.size(); ++i)
            if (found_[i].shape.full && !found_[i].shape.trailing.empty())
                Tie(i, SetContinuedIn(i, free), true);
        for (size_t i = 0; i < found_.size(); ++i) {
            const ExfatClusterShape& shape = found_[i].shape;
            if (!shape.full || !shape.trailing.empty()) continue;
            const size_t next = IndexOf(free.NextFreeRun(found_[i].cluster + 1, 1).start);
            if (Continues(next)) {
                Tie(i, next, false);
            } else if (shape.afterLastFile != 0 && free.IsFree(shape.afterLastFile)) {
                if (const size_t after = IndexOf(shape.afterLastFile); Continues(after))
                    Tie(i, after, false);
            }
        }
    }

    // Whether found cluster `j` can go on a directory that no set across ties it to.
    bool Continues(size_t j) const {
        return j != kNone && !claimed_[j] && found_[j].shape.leading.empty();
    }

    void Tie(size_t from, size_t to, bool proven) {
        if (to == kNone || to == from || claimed_[to]) return;
        next_[from] = to;
        claimed_[to] = true;
        proven_[from] = proven;
    }

    // The cluster that finishes the set cluster `i` ends in: the next free one when it does,
    // else the nearest other that does.
    size_t SetContinuedIn(size_t i, const FreeClusterBitmap& free) const {
        const ExfatClusterShape& earlier = found_[i].shape;
        const size_t next = IndexOf(free.NextFreeRun(found_[i].cluster + 1, 1).start);
        if (next != kNone && !claimed_[next] &&
            ExfatSetRunsAcross(earlier, found_[next].shape, rules_))
            return next;
        size_t best = kNone;
        for (size_t j = 0; j < found_.size(); ++j) {
            if (j == i || claimed_[j] || found_[j].shape.leading.empty()) continue;
            if (!ExfatSetRunsAcross(earlier, found_[j].shape, rules_)) continue;
            if (j > i) return j;
            best = j;
        }
        return best;
    }

    // A directory begins at a cluster that nothing continues, and that holds a whole set or
    // ends in one that the next cluster proves.
    bool IsHead(size_t i) const {
        return !claimed_[i] && (found_[i].shape.directory || proven_[i]);
    }

    std::vector<uint32_t> ChainFrom(size_t head) const {
        const uint64_t maxClusters = EXFAT_MAX_DIRECTORY_BYTES / v_.bytesPerCluster;
        std::vector<uint32_t> later;
        for (size_t at = next_[head]; at != kNone && at != head && later.size() + 1 < maxClusters;
             at = next_[at])
            later.push_back(found_[at].cluster);
        return later;
    }

    // Directories that an entry in another lost directory names are read last: by then the
    // walk has read them below that entry, with their names.
    std::vector<uint32_t> HeadsInOrder() const {
        std::unordered_set<uint32_t> named;
        for (const Found& f : found_)
            named.insert(f.shape.subdirectories.begin(), f.shape.subdirectories.end());
        std::vector<uint32_t> heads, later;
        for (size_t i = 0; i < found_.size(); ++i)
            if (IsHead(i))
                (named.count(found_[i].cluster) ? later : heads).push_back(found_[i].cluster);
        heads.insert(heads.end(), later.begin(), later.end());
        return heads;
    }

    ExfatVolume& v_;
    const Seams& seams_;
    CompleteScanState& state_;
    ExfatClusterRules rules_;
    std::vector<Found> found_;
    std::vector<size_t> next_;
    std::vector<bool> claimed_;
    std::vector<bool> proven_;
};

// Directories that nothing the walk read reaches, read as lost ones behind the walk's end record.
class ExfatLostDirectories {
  public:
    ExfatLostDirectories(ExfatVolume& v, ScanState& s)
        : v_(v), s_(s), state_(*s.completeScanState) {}

    void Run() {
        const int firstLost = s_.entries.GetSize();
        for (uint32_t head : state_.directoryHeads) {
            if (s_.walkedDirectories.count(head) != 0) continue;  // read below an entry naming it
            s_.entries.Add(LostRecord(head));
            const int index = s_.entries.GetSize() - 1;
            ScanDirectory(v_, s_, index, 1);
            if (s_.entries.GetSize() == index + 1) s_.entries.SetSize(index);
        }
        if (s_.entries.GetSize() == firstLost) return;
        // Pruned once more, the lost directories with the rest: the end record of the walk now
        // lies inside the list, and the count covers everything but the drive record.
        s_.foundCount = s_.entries.GetSize() - 1;
        PruneEntries(v_, s_);
        s_.foundCount = s_.entries.GetSize() - 2;  // without the drive and the walk's end record
    }

  private:
    // The walk reads a deleted directory from the stream extension its record keeps: here one
    // cluster, without a FAT chain, and the clusters it goes on in (the continuations).
    FoundEntry LostRecord(uint32_t cluster) const {
        FoundEntry r = LostDirectoryRecord(s_.entries, s_.blankEntry, cluster,
                                           static_cast<uint32_t>(v_.ClusterSector(cluster)));
        std::fill(std::begin(r.rawEntry), std::end(r.rawEntry), uint8_t{0});
        r.rawEntry[EXFAT_ENTRY_TYPE] = EXFAT_TYPE_STREAM & ~EXFAT_IN_USE;
        r.rawEntry[EXFAT_STREAM_FLAGS] = EXFAT_ALLOCATION_POSSIBLE | EXFAT_NO_FAT_CHAIN;
        WriteLe32(r.rawEntry + EXFAT_STREAM_FIRST_CLUSTER, cluster);
        WriteLe64(r.rawEntry + EXFAT_STREAM_DATA_LENGTH, v_.bytesPerCluster);
        return r;
    }

    ExfatVolume& v_;
    ScanState& s_;
    const CompleteScanState& state_;
};

}  // namespace

void SearchFreeSpace(ExfatVolume& volume, ScanState& scan) {
    scan.completeScanState = std::make_unique<CompleteScanState>();
    scan.completeScanState->active = true;
    scan.searchStopped = !ExfatFreeSpaceSearch(volume, scan.seams, *scan.completeScanState).Run();
}

// A carved file is read as a deleted one without a chain: the run its clusters make when they
// follow each other, else the free clusters from its start.
void CarvedRecordLayout(ExfatVolume& volume, FoundEntry& record, bool oneRun) {
    record.firstSector = static_cast<uint32_t>(volume.ClusterSector(record.startCluster));
    std::fill(std::begin(record.rawEntry), std::end(record.rawEntry), uint8_t{0});
    record.rawEntry[EXFAT_ENTRY_TYPE] = EXFAT_TYPE_STREAM & ~EXFAT_IN_USE;
    record.rawEntry[EXFAT_STREAM_FLAGS] =
        EXFAT_ALLOCATION_POSSIBLE | (oneRun ? EXFAT_NO_FAT_CHAIN : 0);
    WriteLe32(record.rawEntry + EXFAT_STREAM_FIRST_CLUSTER, record.startCluster);
    WriteLe64(record.rawEntry + EXFAT_STREAM_DATA_LENGTH, record.size);
    WriteLe64(record.rawEntry + EXFAT_VALID_DATA_LENGTH, record.size);
}

int CompleteScan(ExfatVolume& volume, ScanState& scan) {
    if (!scan.request.completeScan || !scan.completeScanState) {
        AppendEndRecord(scan, "scan2 d");
        return 1;
    }
    // The user stopped the walk: the lost directories are not read either, nor is anything
    // carved, since what the walk did not reach could be found twice.
    if (!scan.walkProgress.Stopped()) ExfatLostDirectories(volume, scan).Run();
    AppendEndRecord(scan, "scan2 dummy");
    if (!scan.walkProgress.Stopped()) CarveStage<ExfatVolume>(volume, scan).Run();
    scan.completeScanState.reset();
    std::unordered_set<uint32_t>().swap(scan.walkedDirectories);
    return 1;
}
