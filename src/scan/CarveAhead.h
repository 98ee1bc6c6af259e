#pragma once

#include <cstdint>

#include "carve/CarveSignatures.h"
#include "carve/CarvedContent.h"
#include "carve/FormatWalks.h"
#include "scan/CarvedClusters.h"
#include "scan/ClusterOwners.h"
#include "scan/ClusterSource.h"
#include "scan/CompleteScanState.h"

// Notes `cluster` among the carving's starts when its bytes begin like a file of a known
// format, and walks its structure right away, over the free clusters after it read through
// the search's own spans (`source`): the clusters of a carved file are then read once, by the
// search, where walking it after the search would read them a second time. Nobody owns a
// cluster yet (the walk that finds the entries runs later); the carving keeps the outcome
// where that turns out to hold. Memory: the outcome and the clusters of each start, no bytes.
template <class Volume>
void NoteCarveStart(Volume& v, CompleteScanState& state, uint32_t cluster, const uint8_t* bytes,
                    ClusterSource& source) {
    const CarveFormat format =
        CarveFormatAt(bytes, std::min<size_t>(v.bytesPerCluster, CARVE_HEADER_BYTES));
    if (format == CarveFormat::None) return;
    CarveStart start;
    start.cluster = cluster;
    start.format = format;
    // zlib inflates a gzip member more slowly than the search reads a card: a gzip start is
    // walked by the carving instead, and not at all where an entry names its file.
    if (state.freeClusters != nullptr && format != CarveFormat::Gzip) {
        static const ClusterOwners kNobodyYet;
        CarvedClusters<Volume> clusters(v, *state.freeClusters, kNobodyYet, cluster,
                                        uint64_t{Volume::kMaxFileBytes}, ClusterOwners::kNobody,
                                        &source);
        start.file = WalkCarvedFile(format, clusters);
        if (start.file.status != CarveStatus::NotAFile && start.file.length != 0) {
            for (const auto& x : clusters.ExtentsFor(start.file.length))
                start.pieces.push_back({x.first, x.count});
            start.content = ReadCarvedContent(format, start.file, clusters);
        }
        start.lookedUpTo = clusters.LookedUpTo();
        start.walked = true;
    }
    state.carveStarts.push_back(std::move(start));
}
