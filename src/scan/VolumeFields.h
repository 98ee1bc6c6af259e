#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The fields of a scanned volume as name/value pairs, in a fixed order: what `varnel info`
// prints. Each kind of volume gives its own (its VolumeFields function).
using InfoFields = std::vector<std::pair<std::string, std::string>>;

// Clusters from 2 on that are free, over the entries the FAT holds: a boot sector may promise
// billions of clusters that no FAT sector describes.
template <class Volume>
uint32_t CountFreeClusters(Volume& volume) {
    // Every entry is asked about: a volume that can answer from one pass over its FAT makes
    // that pass first.
    if constexpr (requires { volume.FreeBitmap(); }) volume.FreeBitmap();
    uint32_t free = 0;
    const uint32_t end = std::min(volume.clusterLimit, volume.FatEntryLimit());
    for (uint32_t c = 2; c < end; ++c) {
        if (volume.IsFreeCluster(c)) ++free;
    }
    return free;
}

// A field whose value is a number.
template <class Number>
std::pair<std::string, std::string> NumberField(const char* name, Number value) {
    return {name, std::to_string(value)};
}
