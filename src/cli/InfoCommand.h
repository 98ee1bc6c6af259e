#pragma once

#include <algorithm>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/CliSession.h"

class FatVolume;
class Fat32Volume;
class ExfatVolume;

struct InfoOptions {
    std::vector<std::string> sources;
    int partition = ALL_PARTITIONS;
};

// `varnel info SOURCE...`: what the drive command makes of each drive of the sources: the
// geometry of its volume, its free clusters and whether its FAT copies differ, or the
// messages it showed.
CLI::App* AddInfoCommand(CLI::App& app, InfoOptions& options);
int RunInfo(const InfoOptions& options, CliSession& session);

// Clusters from 2 on whose FAT entry is 0, over the entries the FAT holds: a boot sector may
// promise billions of clusters that no FAT sector describes.
template <class Volume>
uint32_t CountFreeClusters(Volume& volume) {
    uint32_t free = 0;
    const uint32_t end = std::min(volume.clusterLimit, volume.FatEntryLimit());
    for (uint32_t c = 2; c < end; ++c) {
        if (volume.IsFreeCluster(c)) ++free;
    }
    return free;
}

// The fields of a scanned volume as name/value pairs, in a fixed order.
using InfoFields = std::vector<std::pair<std::string, std::string>>;
InfoFields VolumeFields(FatVolume& volume);
InfoFields VolumeFields(Fat32Volume& volume);
InfoFields VolumeFields(ExfatVolume& volume);
