#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "scan/BlankEntry.h"
#include "scan/CompleteScanState.h"
#include "scan/DirectoryCluster.h"
#include "scan/FoundEntry.h"
#include "scan/ScanState.h"
#include "volume/DiskLayout.h"

// The second half of the complete scan, run after the walk: the directory clusters that the
// search found and the walk did not read are lost directories. Each is read (its first cluster
// and the clusters it goes on in) for its files, deleted and live: after a quick format the
// old directories lie in free clusters with their entries intact. Then each is put back where
// it belongs: under the directory that its ".." names, when that directory is known (found by
// the walk, or lost too), and named by the entry that points at it when one was read. Only a
// directory whose parent is unknown stays at the top, named by what it holds
// (NameLostTopFolders). Lost directories without files below them are dropped. Written once
// for both twins.

inline constexpr int LOST_MAX_DEPTH = 2048;

template <class Volume>
class LostDirectories {
  public:
    LostDirectories(Volume& v, ScanState& s) : v_(v), s_(s), state_(*s.completeScanState) {}

    // Returns the number of lost directories kept.
    int Run() {
        ReadLostDirectories();
        ResolveParents();
        MarkWhatHoldsFiles();
        Rebuild();
        return kept_;
    }

  private:
    struct Lost {
        uint32_t cluster = 0;
        FoundEntry record{};
        std::vector<FoundEntry> contents;  // the walk's records, levels as stored (2)
        int parentLost = -1;               // index into lost_
        int parentKnown = -1;              // index into the walk's records
        bool holdsFiles = false;
        bool placed = false;
        bool brought = false;       // a live directory brought back, not a lost one
        std::vector<int> children;  // lost directories below it
    };

    void ReadLostDirectories() {
        for (const auto& f : state_.directoryClusters) {
            if (s_.walkedDirectories.count(f.cluster) != 0) continue;
            if (state_.continuedFrom.count(f.cluster) != 0) continue;  // read with its first
            Lost lost;
            lost.cluster = f.cluster;
            lost.record = CandidateRecord(f.cluster);
            s_.entries.Add(lost.record);
            const int index = s_.entries.GetSize() - 1;
            ScanDirectory(v_, s_, index, 1);
            for (int i = index + 1; i < s_.entries.GetSize(); ++i)
                lost.contents.push_back(s_.entries[i]);
            s_.foundCount -= static_cast<int>(lost.contents.size());
            s_.entries.SetSize(index);
            byCluster_[f.cluster] = static_cast<int>(lost_.size());
            parentOf_.push_back(f.shape.kind == DirectoryClusterKind::First ? f.shape.parentCluster
                                                                            : kNoParent);
            lost_.push_back(std::move(lost));
        }
    }

    FoundEntry CandidateRecord(uint32_t cluster) const {
        return LostDirectoryRecord(s_.entries, s_.blankEntry, cluster,
                                   (cluster - 2) * v_.sectorsPerCluster + v_.firstDataSector);
    }

    static constexpr uint32_t kNoParent = 0xFFFFFFFF;

    bool IsRoot(uint32_t cluster) const {
        if (cluster == 0) return true;
        if constexpr (Volume::kIsFat32) return cluster == v_.rootCluster;
        return false;
    }

    // By "..", else by the directory whose entry points at it.
    void ResolveParents() {
        for (int i = 1; i < s_.entries.GetSize(); ++i) {
            const FoundEntry& r = s_.entries[i];
            if (r.level > 0 && (r.attributes & ATTR_DIRECTORY) &&
                (r.kind == KIND_DIR || r.kind == KIND_DELETED_DIR))
                knownByCluster_.emplace(r.startCluster, i);
        }
        // Live directories brought back join lost_ as the loop runs, and are resolved too.
        for (size_t i = 0; i < lost_.size(); ++i) {
            const auto named = state_.subdirectoryNames.find(lost_[i].cluster);
            uint32_t parent = parentOf_[i];
            if (parent == kNoParent || (!IsRoot(parent) && !IsKnownCluster(parent))) {
                if (named != state_.subdirectoryNames.end()) parent = named->second.holder;
            }
            if (parent != kNoParent && !IsRoot(parent) && knownByCluster_.count(parent) == 0)
                BringBackLiveDirectory(parent);
            Lost& lost = lost_[i];
            if (parent != kNoParent && !IsRoot(parent)) {
                if (const auto l = byCluster_.find(parent);
                    l != byCluster_.end() && l->second != static_cast<int>(i)) {
                    lost.parentLost = l->second;
                } else if (const auto k = knownByCluster_.find(parent);
                           k != knownByCluster_.end()) {
                    lost.parentKnown = k->second;
                } else {
                    parent = kNoParent;
                }
            }
            if (named != state_.subdirectoryNames.end() && parent != kNoParent &&
                named->second.holder == parent && !lost.brought)
                s_.entries.SetName(lost.record, named->second.name);
            if (lost.parentLost >= 0)
                lost_[lost.parentLost].children.push_back(static_cast<int>(i));
        }
    }

    // A live directory that pruning dropped (no deleted file below it) comes back, as it was,
    // when a lost directory belongs in it: it joins the lost ones without contents of its own,
    // and its own parent is found as theirs.
    void BringBackLiveDirectory(uint32_t cluster) {
        if (byCluster_.count(cluster) != 0) return;
        const auto live = state_.liveDirectories.find(cluster);
        if (live == state_.liveDirectories.end()) return;
        Lost back;
        back.cluster = cluster;
        back.record = live->second.record;
        back.brought = true;
        byCluster_[cluster] = static_cast<int>(lost_.size());
        parentOf_.push_back(live->second.parent);
        lost_.push_back(std::move(back));
    }

    bool IsKnownCluster(uint32_t cluster) const {
        return byCluster_.count(cluster) != 0 || knownByCluster_.count(cluster) != 0 ||
               state_.liveDirectories.count(cluster) != 0;
    }

    void MarkWhatHoldsFiles() {
        for (Lost& lost : lost_) {
            if (!std::any_of(lost.contents.begin(), lost.contents.end(),
                             [](const FoundEntry& r) { return r.kind == KIND_FILE; }))
                continue;
            // Up the lost parents until one already holds files: a loop ends there too.
            for (Lost* at = &lost; at != nullptr && !at->holdsFiles;
                 at = at->parentLost >= 0 ? &lost_[at->parentLost] : nullptr)
                at->holdsFiles = true;
        }
    }

    // The walk's records with the lost directories put in: those under a known directory right
    // after its subtree, the others after the walk's end record.
    void Rebuild() {
        std::vector<FoundEntry> walked;
        for (int i = 0; i < s_.entries.GetSize(); ++i) walked.push_back(s_.entries[i]);
        std::unordered_map<int, std::vector<int>> underKnown;
        std::vector<int> top;
        for (size_t i = 0; i < lost_.size(); ++i) {
            const Lost& lost = lost_[i];
            if (!lost.holdsFiles || lost.parentLost >= 0) continue;
            if (lost.parentKnown >= 0)
                underKnown[lost.parentKnown].push_back(static_cast<int>(i));
            else
                top.push_back(static_cast<int>(i));
        }

        out_.clear();
        std::vector<std::pair<int, int>> open;  // walk index, level
        auto close = [&](int downTo) {
            while (!open.empty() && open.back().second >= downTo) {
                const auto [index, level] = open.back();
                open.pop_back();
                if (const auto it = underKnown.find(index); it != underKnown.end())
                    for (int l : it->second) Emit(l, level + 1);
            }
        };
        bool endRecordSeen = false;
        for (int i = 0; i < static_cast<int>(walked.size()); ++i) {
            const FoundEntry& r = walked[i];
            if (IsSentinel(r)) {
                close(1);
                out_.push_back(r);
                if (r.level == LEVEL_WALK_END && !endRecordSeen) {
                    endRecordSeen = true;
                    for (int l : top) Emit(l, 1);
                }
                continue;
            }
            close(std::max(r.level, 1));
            out_.push_back(r);
            if (r.attributes & ATTR_DIRECTORY) open.emplace_back(i, r.level);
        }
        close(1);
        if (!endRecordSeen)
            for (int l : top) Emit(l, 1);
        // Lost directories that only name each other as parents.
        for (size_t i = 0; i < lost_.size(); ++i)
            if (lost_[i].holdsFiles && !lost_[i].placed) Emit(static_cast<int>(i), 1);

        s_.entries.SetSize(0);
        for (const FoundEntry& r : out_) s_.entries.Add(r);
        s_.foundCount = static_cast<int>(out_.size()) - 1 - (endRecordSeen ? 1 : 0);
        s_.deletedFileCount = static_cast<uint32_t>(std::count_if(
            out_.begin(), out_.end(), [](const FoundEntry& r) { return r.kind == KIND_FILE; }));
    }

    void Emit(int index, int level) {
        Lost& lost = lost_[static_cast<size_t>(index)];
        if (lost.placed || !lost.holdsFiles) return;
        lost.placed = true;
        ++kept_;
        FoundEntry r = lost.record;
        r.level = level;
        r.holdsFound = 1;
        r.pruneMark = 0;
        out_.push_back(r);
        for (FoundEntry c : lost.contents) {
            c.level = level + 1;
            out_.push_back(c);
        }
        if (level >= LOST_MAX_DEPTH) return;
        for (int child : lost.children) Emit(child, level + 1);
    }

    Volume& v_;
    ScanState& s_;
    CompleteScanState& state_;
    std::vector<Lost> lost_;
    std::vector<uint32_t> parentOf_;
    std::unordered_map<uint32_t, int> byCluster_;
    std::unordered_map<uint32_t, int> knownByCluster_;
    std::vector<FoundEntry> out_;
    int kept_ = 0;
};
