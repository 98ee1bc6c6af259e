#pragma once

#include <cstdint>

// What tells a FAT sector that reads from one that holds a FAT: garbage written over it (a
// failing card's controller, a stray write) links clusters to clusters the volume does not
// have, or to themselves, where a driver only ever writes 0, a cluster of the volume, the bad
// mark or an end of chain. The values from `clusterLimit` up to `badMark` are no cluster and
// no mark (FAT12 0xFF7, FAT16 0xFFF7, FAT32 0x0FFFFFF7).
inline bool IsImpossibleLink(uint32_t cluster, uint32_t value, uint32_t clusterLimit,
                             uint32_t badMark) {
    return value == 1 || (value != 0 && value == cluster) ||
           (value >= clusterLimit && value < badMark);
}

// A sector is plainly garbage, not a FAT a driver wrote with a stray bit here and there, when
// at least a quarter of its entries are impossible links (random bytes make nearly all of them
// so): only then does the other copy's sector stand in for it.
inline bool IsGarbage(uint32_t impossibleLinks, uint32_t entries) {
    return impossibleLinks != 0 && uint64_t{impossibleLinks} * 4 >= entries;
}
