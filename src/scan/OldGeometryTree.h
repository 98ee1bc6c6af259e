#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "scan/BlankEntry.h"
#include "scan/CompleteScanState.h"
#include "scan/EntryChecks.h"
#include "scan/EntryTime.h"
#include "scan/FoundEntry.h"
#include "scan/LongNames.h"
#include "scan/OldGeometry.h"
#include "scan/ScanState.h"
#include "volume/DiskLayout.h"
#include "volume/LittleEndian.h"

// The tree of a card formatted again with another cluster size. The search kept the places
// (a cluster's start, or a sector inside one) that begin a directory whose "." names another
// cluster than the one they lie in; when enough of them agree on the geometry that wrote them
// (InferOldGeometry), each is read under that geometry: its first old cluster whole, its files
// by their start clusters counted as the old geometry counts them, turned into today's cluster
// and the sector inside it where the old cluster begins (old clusters smaller than today's, or
// an old data area that began elsewhere, put a file's start inside a cluster: its record's
// first sector says where, and recovery reads from there). Directories go
// under the one their ".." names, named by that one's entry; the others stay at the top, as
// lost directories do. A directory is never read under a geometry its "." contradicts: before
// the lost directories are read, the later clusters that the old directories' first clusters
// cover are taken from the search's finds, since read under today's geometry their entries
// would name the wrong clusters. FAT only: exFAT keeps no "." entries.
template <class Volume>
class OldGeometryTree {
  public:
    OldGeometryTree(Volume& v, ScanState& s) : v_(v), s_(s), state_(*s.completeScanState) {}

    // Before the lost directories are read.
    void Prepare() {
        if (state_.foreignDirectories.empty()) return;
        const DataAreaGeometry now{DataStart(), v_.bytesPerCluster};
        old_ = InferOldGeometry(state_.foreignDirectories, now);
        if (!old_ || v_.bytesPerSector == 0 || old_->clusterTwoByte % v_.bytesPerSector != 0 ||
            old_->bytesPerCluster % v_.bytesPerSector != 0) {
            old_.reset();
            return;
        }
        std::unordered_set<uint32_t> covered;
        for (const ForeignDirectoryStart& d : state_.foreignDirectories) {
            const std::optional<Place> first = PlaceNow(d.self);
            if (!d.FitsIn(*old_) || !first) continue;
            Directory& directory = directories_.emplace_back();
            directory.self = d.self;
            directory.parent = d.parent;
            directory.now = *first;
            // Today's clusters that begin inside the old one.
            const uint64_t end = d.byte + old_->bytesPerCluster;
            for (uint32_t c = first->cluster + 1; c < v_.clusterLimit && ByteOf(c) < end; ++c)
                covered.insert(c);
        }
        auto& found = state_.directoryClusters;
        found.erase(std::remove_if(found.begin(), found.end(),
                                   [&](const auto& f) { return covered.count(f.cluster) != 0; }),
                    found.end());
    }

    // After the lost directories: the old tree, after theirs.
    void Append() {
        if (!old_) return;
        std::unordered_map<uint32_t, size_t> bySelf;
        for (size_t i = 0; i < directories_.size(); ++i) bySelf.emplace(directories_[i].self, i);
        for (Directory& d : directories_) Read(d);
        for (size_t i = 0; i < directories_.size(); ++i) {
            const Directory& d = directories_[i];
            const auto parent = bySelf.find(d.parent);
            if (d.parent != d.self && parent != bySelf.end())
                directories_[parent->second].children.push_back(i);
            else
                top_.push_back(i);
        }
        for (const Directory& d : directories_)
            for (const auto& [start, name] : d.subdirectoryNames)
                if (const auto child = bySelf.find(start); child != bySelf.end())
                    directories_[child->second].name = name;
        for (size_t i : top_) Emit(i, 1);
    }

  private:
    // Where an old cluster begins today: in which cluster, and how many sectors into it (old
    // clusters smaller than today's begin inside them).
    struct Place {
        uint32_t cluster;
        uint32_t sectors;
    };

    struct Directory {
        uint32_t self;    // as the old geometry numbers it
        uint32_t parent;  // what ".." names
        Place now;        // where it begins today
        std::string name;
        std::vector<FoundEntry> files;
        std::vector<std::pair<uint32_t, std::string>> subdirectoryNames;
        std::vector<size_t> children;
        bool emitted = false;
    };

    uint64_t DataStart() const { return uint64_t{v_.firstDataSector} * v_.bytesPerSector; }

    uint64_t ByteOf(uint32_t cluster) const {
        return DataStart() + uint64_t{cluster - 2} * v_.bytesPerCluster;
    }

    // Where the old cluster `old` begins today, when that lies in today's data area.
    std::optional<Place> PlaceNow(uint32_t old) const {
        if (old < 2) return std::nullopt;
        const uint64_t byte = old_->ByteOf(old);
        if (byte < DataStart()) return std::nullopt;
        const uint64_t cluster = 2 + (byte - DataStart()) / v_.bytesPerCluster;
        if (cluster >= v_.clusterLimit) return std::nullopt;
        const uint64_t within = (byte - DataStart()) % v_.bytesPerCluster;
        return Place{static_cast<uint32_t>(cluster),
                     static_cast<uint32_t>(within / v_.bytesPerSector)};
    }

    uint32_t FirstSectorOf(uint32_t cluster) const {
        return (cluster - 2) * v_.sectorsPerCluster + v_.firstDataSector;
    }

    uint32_t FirstSectorOf(const Place& p) const { return FirstSectorOf(p.cluster) + p.sectors; }

    // The old directory cluster's bytes, from today's clusters that hold them.
    bool ReadOldCluster(const Place& at, std::vector<uint8_t>& bytes) {
        const uint64_t within = uint64_t{at.sectors} * v_.bytesPerSector;
        const uint64_t count =
            (within + old_->bytesPerCluster + v_.bytesPerCluster - 1) / v_.bytesPerCluster;
        if (at.cluster + count > v_.clusterLimit) return false;
        std::vector<uint8_t> clusters(static_cast<size_t>(count * v_.bytesPerCluster));
        if (!v_.ReadClustersDirect(at.cluster, static_cast<uint32_t>(count), clusters.data()))
            return false;
        const auto from = clusters.begin() + static_cast<std::ptrdiff_t>(within);
        bytes.assign(from, from + old_->bytesPerCluster);
        return true;
    }

    void Read(Directory& d) {
        std::vector<uint8_t> bytes;
        if (!ReadOldCluster(d.now, bytes)) return;
        for (size_t at = 2 * DIR_ENTRY_SIZE; at + DIR_ENTRY_SIZE <= bytes.size();
             at += DIR_ENTRY_SIZE) {
            const uint8_t* e = bytes.data() + at;
            if (e[DIR_NAME] == DIR_ENTRY_END) break;
            const uint8_t attributes = e[DIR_ATTRIBUTES];
            if (attributes == ATTR_LONG_NAME || (attributes & ATTR_VOLUME_LABEL) != 0) continue;
            const bool deleted = e[DIR_NAME] == DIR_ENTRY_DELETED;
            const std::string name =
                deleted
                    ? NameDeletedEntry(bytes.data(), at, s_.request.longNames, s_.request.codePage)
                    : NameFileOfDeletedDirectory(bytes.data(), at, s_.request.longNames,
                                                 s_.request.codePage);
            const uint32_t start =
                uint32_t{ReadLe16(e + DIR_CLUSTER_HIGH)} << 16 | ReadLe16(e + DIR_CLUSTER_LOW);
            if ((attributes & ATTR_DIRECTORY) != 0) {
                if (!deleted) d.subdirectoryNames.emplace_back(start, name);
                continue;
            }
            const uint32_t size = ReadLe32(e + DIR_SIZE);
            const std::optional<Place> now = PlaceNow(start);
            if (size == 0 || !now) continue;
            d.files.push_back(FileRecord(e, name, *now, size, d.now));
        }
    }

    // A file of the old tree: recovery reads it from its first sector on, inside its first
    // cluster where it begins there.
    FoundEntry FileRecord(const uint8_t* e, const std::string& name, const Place& start,
                          uint32_t size, const Place& directory) {
        FoundEntry r = s_.blankEntry;
        s_.entries.SetName(r, name);
        r.kind = KIND_FILE;
        r.attributes = e[DIR_ATTRIBUTES];
        r.size = size;
        r.startCluster = start.cluster;
        r.firstSector = FirstSectorOf(start);
        r.dirStartCluster = directory.cluster;
        r.dirFirstSector = FirstSectorOf(directory);
        r.inDeletedDir = 1;
        const uint64_t within = uint64_t{start.sectors} * v_.bytesPerSector;
        const RatingVerdict verdict = v_.RateClusters(
            start.cluster, static_cast<uint32_t>(std::min<uint64_t>(size + within, UINT32_MAX)));
        r.rating = verdict.rating;
        r.reason = verdict.reason;
        r.reasonValue = verdict.cluster;
        std::copy_n(e, DIR_ENTRY_SIZE, r.rawEntry);
        SetFatEntryTimes(r, e);
        return r;
    }

    // Whether a file lies in `d` or below it.
    bool HoldsFiles(const Directory& d, int depth = 0) const {
        if (!d.files.empty()) return true;
        if (depth > kMaxDepth) return false;
        return std::any_of(d.children.begin(), d.children.end(),
                           [&](size_t c) { return HoldsFiles(directories_[c], depth + 1); });
    }

    void Emit(size_t index, int level) {
        Directory& d = directories_[index];
        if (d.emitted || level > kMaxDepth || !HoldsFiles(d)) return;
        d.emitted = true;
        FoundEntry folder =
            LostDirectoryRecord(s_.entries, s_.blankEntry, d.now.cluster, FirstSectorOf(d.now));
        if (!d.name.empty() && level > 1) s_.entries.SetName(folder, d.name);
        folder.level = level;
        folder.holdsFound = 1;
        Add(folder);
        for (FoundEntry f : d.files) {
            f.level = level + 1;
            Add(f);
            ++s_.deletedFileCount;
        }
        for (size_t c : d.children) Emit(c, level + 1);
    }

    void Add(const FoundEntry& r) {
        s_.entries.Add(r);
        ++s_.foundCount;
    }

    static constexpr int kMaxDepth = 256;

    Volume& v_;
    ScanState& s_;
    CompleteScanState& state_;
    std::optional<DataAreaGeometry> old_;
    std::vector<Directory> directories_;
    std::vector<size_t> top_;
};
