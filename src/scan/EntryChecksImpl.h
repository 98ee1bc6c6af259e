#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>

#include "scan/EntryChecks.h"
#include "scan/RatingReason.h"
#include "volume/DiskLayout.h"
#include "volume/LittleEndian.h"

// The plausibility checks and the rating, shared by both volume twins. A Volume provides
// clusterLimit, bytesPerSector, sectorsPerCluster, totalSectors, EntryStartCluster,
// IsFreeStart, FatEntry and ChainTestsDisabled.

namespace entry_checks {

constexpr uint8_t ATTR_FIRST_INVALID = 0x40;
constexpr uint8_t ATTR_DIRECTORY_OR_LABEL = ATTR_DIRECTORY | ATTR_VOLUME_LABEL;

inline bool HasBadAttributes(uint8_t attributes) {
    return attributes >= ATTR_FIRST_INVALID ||
           (attributes & ATTR_DIRECTORY_OR_LABEL) == ATTR_DIRECTORY_OR_LABEL;
}

inline bool IsFile(uint8_t attributes) {
    return (attributes & ATTR_DIRECTORY_OR_LABEL) == 0;
}

inline bool IsSubdirectory(const uint8_t* entry) {
    const uint8_t attributes = entry[DIR_ATTRIBUTES];
    return (attributes & ATTR_DIRECTORY) != 0 && (attributes & ATTR_VOLUME_LABEL) == 0 &&
           entry[DIR_NAME] != '.';
}

// Kept in 64 bits: a card of 64 GB has more bytes than 32 bits count.
template <class Volume>
uint64_t VolumeBytes(const Volume& v) {
    return static_cast<uint64_t>(v.bytesPerSector) * v.totalSectors;
}

template <class Volume>
int SizeAndClusterFlags(const Volume& v, uint8_t attributes, uint32_t start, uint32_t size) {
    int flags = 0;
    if ((IsFile(attributes) && size > 0 && start < 2) || start > v.clusterLimit) {
        flags += ENTRY_BAD_CLUSTER;
    }
    if (IsFile(attributes) ? size > VolumeBytes(v) : size != 0) flags += ENTRY_BAD_SIZE;
    return flags;
}

// Whether the FAT contradicts a live entry: a file with data whose start cluster is free, or
// a subdirectory without a start cluster.
template <class Volume>
bool ChainContradicts(Volume& v, const uint8_t* entry, uint32_t start, uint32_t size) {
    if (IsFile(entry[DIR_ATTRIBUTES]) && size > 0) return v.IsFreeStart(start, size) == 1;
    return IsSubdirectory(entry) && v.IsFreeStart(start, 0) == 1;
}

}  // namespace entry_checks

template <class Volume>
int CheckEntryOn(Volume& v, const uint8_t* entry, int skipChainTest) {
    const uint8_t attributes = entry[DIR_ATTRIBUTES];
    const uint32_t start = v.EntryStartCluster(entry);
    const uint32_t size = ReadLe32(entry + DIR_SIZE);
    int flags = 0;
    const uint16_t date = ReadLe16(entry + DIR_DATE);
    if (!CheckDate(date) && DateAsDriversWriteIt(date) == UnrecordedDate::No)
        flags += ENTRY_BAD_DATE;
    if (!CheckTime(ReadLe16(entry + DIR_TIME))) flags += ENTRY_BAD_TIME;
    if (entry_checks::HasBadAttributes(attributes)) flags += ENTRY_BAD_ATTRIBUTES;
    flags += entry_checks::SizeAndClusterFlags(v, attributes, start, size);
    // A deleted entry, or anything in a deleted directory, has no chain left to agree with.
    if (skipChainTest != 0 || entry[DIR_NAME] == DIR_ENTRY_DELETED || v.ChainTestsDisabled()) {
        return flags;
    }
    if (entry_checks::ChainContradicts(v, entry, start, size)) flags += ENTRY_BAD_CHAIN;
    return flags;
}

namespace entry_checks {

// Files of up to this many clusters, nearly all of them, are checked cluster by cluster: that
// is quicker than looking them up among the runs found free before, and leaves them out.
constexpr uint64_t RATING_DIRECT_CLUSTERS = 64;

// Why `cluster` keeps a file from being recovered whole; nothing when it is free.
template <class Volume>
std::optional<RatingVerdict> ClusterProblem(Volume& v, uint64_t cluster) {
    if (cluster >= v.clusterLimit) return RatingVerdict{RATING_FAIR, REASON_PAST_END, 0};
    if (!v.IsFreeCluster(static_cast<uint32_t>(cluster)))
        return RatingVerdict{RATING_FAIR, REASON_CLUSTER_IN_USE, static_cast<uint32_t>(cluster)};
    return std::nullopt;
}

}  // namespace entry_checks

// "good" when the clusters a file of `size` bytes needs from `start` on are all free; "fair"
// when one of them is taken or the file would run past the last valid cluster (clusterLimit
// is one past it), where recovery goes on at the start of the data area.
// `known` holds the free runs that earlier ratings of larger files found on the same FAT; they
// are not looked at again, and the clusters this rating finds free join them.
template <class Volume>
RatingVerdict RateClustersOn(Volume& v, uint32_t start, uint32_t size, FreeClusterRuns& known) {
    const uint64_t clusterBytes = static_cast<uint64_t>(v.bytesPerSector) * v.sectorsPerCluster;
    if (clusterBytes == 0) return {RATING_FAIR, REASON_PAST_END, 0};
    const uint64_t limit = v.clusterLimit;
    const uint64_t clusters = (uint64_t{size} + clusterBytes - 1) / clusterBytes;
    if (start >= limit || clusters > limit - start) return {RATING_FAIR, REASON_PAST_END, 0};
    if (size == 0) return {RATING_EMPTY, REASON_EMPTY, 0};
    const uint64_t end = start + clusters;
    if (end - start <= entry_checks::RATING_DIRECT_CLUSTERS) {
        for (uint64_t cluster = start; cluster < end; ++cluster)
            if (const auto problem = entry_checks::ClusterProblem(v, cluster)) return *problem;
        return {RATING_GOOD, REASON_ALL_FREE, 0};
    }
    auto run = known.upper_bound(start);
    if (run != known.begin() && std::prev(run)->second >= start) {
        run = std::prev(run);
    } else {
        run = known.emplace(start, start).first;
    }
    uint64_t cluster = std::max<uint64_t>(start, run->second);
    while (cluster < end) {
        if (const auto next = std::next(run); next != known.end() && next->first == cluster) {
            run->second = next->second;  // the run reached the next one: they are one
            known.erase(next);
            cluster = run->second;
            continue;
        }
        if (const auto problem = entry_checks::ClusterProblem(v, cluster)) {
            if (run->first == run->second) known.erase(run);  // nothing free was found
            return *problem;
        }
        run->second = ++cluster;
    }
    return {RATING_GOOD, REASON_ALL_FREE, 0};
}

template <class Volume>
uint8_t RateRecoveryOn(Volume& v, uint32_t start, uint32_t size, FreeClusterRuns& known) {
    return RateClustersOn(v, start, size, known).rating;
}

// One rating on its own.
template <class Volume>
uint8_t RateRecoveryOn(Volume& v, uint32_t start, uint32_t size) {
    FreeClusterRuns known;
    return RateRecoveryOn(v, start, size, known);
}
