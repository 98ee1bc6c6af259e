#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ExfatUpcaseTable;

// What a free cluster of an exFAT volume holds, judged over the whole cluster by the rules
// drivers write directories by. Random, compressed or text data must never read as a
// directory: every slot up to the end marker has to be an entry a driver could have written
// (a known type, reserved fields clear, times that are times, clusters and lengths that fit the
// volume), at least one file's entry set has to be whole and consistent (ExfatEntrySet: counts,
// name length, name hash, and for a live set its checksum), and after the end marker only the
// zero fill that drivers give a new directory cluster may follow.
//
// exFAT directories hold no "." or "..", so a cluster does not say which directory it belongs
// to; an entry set that runs across the end of a cluster ties it to the cluster that finishes
// the set.

struct ExfatClusterRules {
    uint32_t clusterLimit = 0;  // one past the highest cluster
    uint32_t clusterCount = 0;
    uint32_t bytesPerCluster = 0;
    const ExfatUpcaseTable* upcase = nullptr;
};

struct ExfatClusterShape {
    bool directory = false;  // every slot legal and at least one whole set
    // Every slot legal, but no whole set: only a neighbour's set running across makes it part
    // of a directory.
    bool onlyPartsOfSets = false;
    bool full = false;  // no end marker: the directory may go on in another cluster
    // The secondary entries the cluster begins with (the end of a set begun before it) and the
    // entries of the set it ends in when that goes on past its end, as read.
    std::vector<uint8_t> leading;
    std::vector<uint8_t> trailing;
    // The first clusters that the directory sets in it name.
    std::vector<uint32_t> subdirectories;
    // The cluster after the data of the last file whose whole set it holds (stored without a
    // FAT chain), 0 when there is none: where a driver that allocates in order puts the next
    // cluster of a directory that grows when that file is written.
    uint32_t afterLastFile = 0;

    bool Kept() const { return directory || onlyPartsOfSets; }
};

ExfatClusterShape ClassifyExfatDirectoryCluster(const uint8_t* bytes, size_t size,
                                                const ExfatClusterRules& rules);

// Whether `later` finishes the set that `earlier` ends in: together they give one whole,
// consistent set that fits the volume.
bool ExfatSetRunsAcross(const ExfatClusterShape& earlier, const ExfatClusterShape& later,
                        const ExfatClusterRules& rules);
