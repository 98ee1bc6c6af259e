#pragma once

#include <cstdint>

// Counts the clusters of the chain that starts at `start`: up to and including the cluster
// whose entry ends the chain (an entry of `endOfChain` or more) or is free (0). Answers 0 when
// the chain leaves clusters 2 .. limit-1 (`limit` is one past the last cluster whose entry can
// be looked up) or loops back on itself.
//
// A damaged FAT can link a chain into a loop, and a FAT32 lookup costs a sector read, so the
// loop is found with Brent's method: the tortoise waits at the hare's position while the hare
// runs 1, 2, 4, 8... steps, and a loop shows up as the hare meeting it after at most about
// twice the chain's length, with no memory beyond a few counters.
template <typename EntryOf>
uint32_t CountChainClusters(uint32_t start, uint32_t limit, uint32_t endOfChain, EntryOf entryOf) {
    if (start >= limit) return 0;
    uint32_t cluster = start;
    uint32_t tortoise = start;
    uint64_t stepsSinceMove = 0;
    uint64_t stepsPerMove = 1;
    uint32_t count = 0;
    for (;;) {
        const uint32_t entry = entryOf(cluster);
        ++count;
        if (entry >= endOfChain || entry == 0) return count;
        if (entry >= limit || entry < 2) return 0;
        cluster = entry;
        if (cluster == tortoise) return 0;
        if (++stepsSinceMove == stepsPerMove) {
            tortoise = cluster;
            stepsPerMove *= 2;
            stepsSinceMove = 0;
        }
    }
}
