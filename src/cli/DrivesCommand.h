#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/CliSession.h"
#include "volume/SourceIdentity.h"

struct DrivesOptions {
    std::vector<std::string> sources;
};

// `varnel drives [SOURCE...]`: the drive letters bound from --drive and the sources, then those
// of the block devices found at start-up, with type, source, partition and FAT variant.
CLI::App* AddDrivesCommand(CLI::App& app, DrivesOptions& options);
int RunDrives(const DrivesOptions& options, CliSession& session);

// What the FS column of `varnel drives` shows: the FAT variant of a volume Varnel reads, else
// what the drive holds, marked as not read ("NTFS (not read)", "empty", "all zero").
std::string FileSystemOf(Document& doc, const DriveBinding& drive, const SourceIdentity& identity);
