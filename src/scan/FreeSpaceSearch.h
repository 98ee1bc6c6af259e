#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "carve/CarveSignatures.h"
#include "scan/CarveAhead.h"
#include "scan/CompleteScanState.h"
#include "scan/DirectoryCluster.h"
#include "scan/FreeSpaceReader.h"
#include "scan/LongNames.h"
#include "volume/FreeClusterBitmap.h"

// The first half of the complete scan of a FAT volume, run before the walk: every free cluster
// is read (ReadFreeSpace) and judged from memory; the clusters that read as directory clusters
// are kept (a few bytes each, not their contents), and the later clusters of each directory are
// found among them. The same look at each cluster notes where a file of a known format begins,
// for the carving after the walk. Written once for both twins.

template <class Volume>
class FreeSpaceSearch {
  public:
    FreeSpaceSearch(Volume& v, const Seams& seams, CompleteScanState& state)
        : v_(v), seams_(seams), state_(state) {}

    // False when the user stopped the search.
    bool Run() {
        const FreeClusterBitmap* free = FreeClusters(state_.ownFreeClusters);
        state_.freeClusters = free;
        const FreeClusterBitmap& fromTable = state_.ownFreeClusters;
        rules_.clusterLimit = v_.clusterLimit;
        rules_.bytesPerCluster = v_.bytesPerCluster;
        rules_.isFat32 = Volume::kIsFat32;
        const bool whole =
            ReadFreeSpace(v_, seams_, free != nullptr ? *free : fromTable,
                          [this](uint32_t cluster, const uint8_t* bytes, ClusterSource& source) {
                              const DirectoryClusterShape shape = ClassifyDirectoryCluster(
                                  bytes, v_.bytesPerCluster, cluster, rules_);
                              if (shape.kind != DirectoryClusterKind::None)
                                  state_.directoryClusters.push_back({cluster, shape});
                              else if (!NoteForeignDirectory(cluster, bytes, 0))
                                  NoteCarveStart(v_, state_, cluster, bytes, source);
                              NoteForeignDirectoriesInside(cluster, bytes);
                          });
        if (free != nullptr) FindContinuations(*free);
        return whole;
    }

  private:
    // A directory written under another geometry, `offset` bytes into `cluster`, for the old
    // tree (OldGeometryTree). Judged by what of it lies in this cluster, as a cluster of any
    // size that fits there: an old cluster smaller than today's is followed by other bytes.
    bool NoteForeignDirectory(uint32_t cluster, const uint8_t* bytes, uint32_t offset) {
        if (bytes[offset] != '.') return false;
        uint32_t self = 0;
        DirectoryClusterShape shape;
        for (uint32_t size = std::bit_floor(v_.bytesPerCluster - offset);
             size >= kSmallestCluster && shape.kind == DirectoryClusterKind::None; size /= 2)
            shape = ClassifyForeignDirectoryCluster(bytes + offset, size, rules_, self);
        if (shape.kind == DirectoryClusterKind::None) return false;
        const uint64_t byte = uint64_t{v_.firstDataSector} * v_.bytesPerSector +
                              uint64_t{cluster - 2} * v_.bytesPerCluster + offset;
        state_.foreignDirectories.push_back({byte, self, shape.parentCluster});
        return true;
    }

    // A card formatted again with larger clusters than it had holds the old directories at any
    // sector of a cluster: each sector after the first that begins with a "." entry is judged.
    void NoteForeignDirectoriesInside(uint32_t cluster, const uint8_t* bytes) {
        for (uint32_t at = v_.bytesPerSector; at + 2 * DIR_ENTRY_SIZE <= v_.bytesPerCluster;
             at += v_.bytesPerSector)
            if (bytes[at] == '.' && bytes[at + DIR_ENTRY_SIZE] == '.')
                NoteForeignDirectory(cluster, bytes, at);
    }

    // The clusters that the FAT marks free; nullptr when a FAT32 FAT cannot be read whole,
    // and then nothing is searched.
    const FreeClusterBitmap* FreeClusters(FreeClusterBitmap& fromTable) {
        if constexpr (Volume::kIsFat32) {
            return v_.FreeBitmap();
        } else {
            fromTable.BuildFromTable(v_.fatTable.data(), v_.FatEntryLimit());
            return &fromTable;
        }
    }

    // A directory whose cluster is full goes on: in the next free cluster when that reads as a
    // later directory cluster (where a driver puts it on a volume that was not fragmented),
    // else in the later cluster that a long name running across the boundary ties to it. No
    // cluster continues two directories.
    void FindContinuations(const FreeClusterBitmap& free) {
        auto& found = state_.directoryClusters;
        std::vector<bool> claimed(found.size(), false);
        std::vector<std::vector<size_t>> byChecksum(256);
        for (size_t i = 0; i < found.size(); ++i)
            if (found[i].shape.kind == DirectoryClusterKind::Later)
                for (uint8_t key : MatchKeys(found[i].shape)) byChecksum[key].push_back(i);
        auto follow = [&](size_t head) {
            std::vector<uint32_t> later;
            for (size_t at = head; found[at].shape.full;) {
                const size_t next =
                    Unclaimed(free.NextFreeRun(found[at].cluster + 1, 1).start, claimed);
                size_t chosen = next;
                if (chosen == kNone) chosen = TiedByLongName(at, byChecksum, claimed);
                if (chosen == kNone || chosen == head) break;
                claimed[chosen] = true;
                later.push_back(found[chosen].cluster);
                state_.continuedFrom[found[chosen].cluster] = found[head].cluster;
                at = chosen;
            }
            if (!later.empty()) state_.continuations[found[head].cluster] = std::move(later);
        };
        for (size_t i = 0; i < found.size(); ++i)
            if (found[i].shape.kind == DirectoryClusterKind::First) follow(i);
        for (size_t i = 0; i < found.size(); ++i)
            if (found[i].shape.kind == DirectoryClusterKind::Later && !claimed[i]) {
                claimed[i] = true;
                follow(i);
            }
    }

    static constexpr size_t kNone = static_cast<size_t>(-1);
    static constexpr uint32_t kSmallestCluster = 512;

    // The index of `cluster` among the found clusters when it is an unclaimed later one.
    size_t Unclaimed(uint32_t cluster, const std::vector<bool>& claimed) const {
        const auto& found = state_.directoryClusters;
        const auto it = std::lower_bound(
            found.begin(), found.end(), cluster,
            [](const CompleteScanState::FoundCluster& f, uint32_t c) { return f.cluster < c; });
        if (it == found.end() || it->cluster != cluster) return kNone;
        const size_t i = static_cast<size_t>(it - found.begin());
        return it->shape.kind == DirectoryClusterKind::Later && !claimed[i] ? i : kNone;
    }

    // The nearest unclaimed later cluster after `at` that a long name ties to it, else the
    // first one before it.
    size_t TiedByLongName(size_t at, const std::vector<std::vector<size_t>>& byChecksum,
                          const std::vector<bool>& claimed) const {
        const auto& found = state_.directoryClusters;
        const DirectoryClusterShape& earlier = found[at].shape;
        if (!earlier.endsInSlots) return kNone;
        size_t before = kNone;
        for (size_t i : byChecksum[earlier.trailingChecksum]) {
            if (claimed[i] || !LongNameRunsAcross(earlier, found[i].shape)) continue;
            if (i > at) return i;
            if (before == kNone) before = i;
        }
        return before;
    }

    // The checksums a later cluster can be tied by: that of its leading slots, of its leading
    // short name, or, when that entry is deleted, of the names its lost first byte allows.
    static std::vector<uint8_t> MatchKeys(const DirectoryClusterShape& s) {
        if (s.beginsWithSlots) return {s.leadingChecksum};
        uint8_t name[11];
        std::copy_n(s.leadingName, 11, name);
        if (name[0] != 0xE5) return {LongNameChecksum(name)};
        std::vector<uint8_t> keys;
        for (int b = 0x21; b < 0x7F; ++b) {
            name[0] = static_cast<uint8_t>(b);
            keys.push_back(LongNameChecksum(name));
        }
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        return keys;
    }

    Volume& v_;
    const Seams& seams_;
    CompleteScanState& state_;
    DirectoryClusterRules rules_;
};
