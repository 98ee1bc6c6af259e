#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/CliSession.h"

struct InfoOptions {
    std::vector<std::string> sources;
    int partition = ALL_PARTITIONS;
    std::string mapfile;  // ddrescue's mapfile of an image source
};

// `varnel info SOURCE...`: what the drive command makes of each drive of the sources: the
// geometry of its volume, its free clusters and whether its FAT copies differ, or the
// messages it showed.
CLI::App* AddInfoCommand(CLI::App& app, InfoOptions& options);
int RunInfo(const InfoOptions& options, CliSession& session);
