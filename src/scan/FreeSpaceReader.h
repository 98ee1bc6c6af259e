#pragma once

#include <algorithm>
#include <cstdint>

#include "scan/SearchProgress.h"
#include "seams/Seams.h"
#include "volume/FreeClusterBitmap.h"
#include "volume/ReadBuffer.h"

// How the complete scan reads the free space, whatever the kind of volume: the runs of free
// clusters in large sequential requests around the sector cache (what is searched is read once
// and pushes nothing else out of the cache), and every cluster counted by the search's windows,
// whose Cancel ends the reading. The kernel's read-ahead keeps the disk busy while a span is
// judged, which costs next to nothing; asking for the next span ahead (posix_fadvise) made the
// search slower, on images and on block devices. A volume supplies ReadClustersDirect.

// Several MiB a request: a card reads at its sequential speed only in large requests.
inline constexpr uint32_t SEARCH_READ_BYTES = 4 * 1024 * 1024;

// Hands every free cluster that can be read to `judge(cluster, bytes)`, in ascending order; a
// bad sector spoils only its own cluster. False when the user cancelled.
template <class Volume, class Judge>
bool ReadFreeSpace(Volume& v, const Seams& seams, const FreeClusterBitmap& free, Judge judge) {
    SearchProgress progress(*seams.dialogs, *seams.clock, free.FreeCount());
    bool cancelled = false;
    if (v.bytesPerCluster != 0) {
        const uint32_t perRead = std::max<uint32_t>(1, SEARCH_READ_BYTES / v.bytesPerCluster);
        ReadBuffer buffer(static_cast<size_t>(perRead) * v.bytesPerCluster);
        for (FreeClusterRun run = free.NextFreeRun(2, perRead); run.count != 0 && !cancelled;) {
            const FreeClusterRun next = free.NextFreeRun(run.start + run.count, perRead);
            const bool read = v.ReadClustersDirect(run.start, run.count, buffer.data());
            for (uint32_t k = 0; k < run.count; ++k) {
                if (!progress.Examined()) {
                    cancelled = true;
                    break;
                }
                uint8_t* bytes = buffer.data() + static_cast<size_t>(k) * v.bytesPerCluster;
                if (!read && !v.ReadClustersDirect(run.start + k, 1, bytes)) continue;
                judge(run.start + k, bytes);
            }
            run = next;
        }
    }
    progress.Close();
    return !cancelled;
}
