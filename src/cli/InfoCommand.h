#pragma once

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/CliSession.h"

class FatVolume;
class Fat32Volume;

struct InfoOptions {
    std::vector<std::string> sources;
    int partition = ALL_PARTITIONS;
};

// `varnel info SOURCE...`: what the drive command makes of each drive of the sources: the
// geometry of its volume, its free clusters and whether its FAT copies differ, or the
// messages it showed.
CLI::App* AddInfoCommand(CLI::App& app, InfoOptions& options);
int RunInfo(const InfoOptions& options, CliSession& session);

// The fields of a scanned volume as name/value pairs, in a fixed order.
using InfoFields = std::vector<std::pair<std::string, std::string>>;
InfoFields VolumeFields(FatVolume& volume);
InfoFields VolumeFields(Fat32Volume& volume);
