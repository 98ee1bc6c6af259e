#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "cli/CliSession.h"

// The scan options that list and recover share, as the document's options.
struct ScanOptions {
    bool completeScan = false;
    bool shortNames = false;
    bool noNameGuess = false;
    std::string codePage = "CP437";
    int partition = ALL_PARTITIONS;
    std::string mapfile;  // ddrescue's mapfile of an image source
};

void AddScanOptions(CLI::App& command, ScanOptions& options);
// --mapfile FILE, for every command that reads an image: list, recover, info.
void AddMapfileOption(CLI::App& command, std::string& mapfile);
// Checks a --partition value: a whole number from 1 on, said so plainly when it is not.
CLI::Validator PartitionNumber();
// Sets the document's options. False after printing why (an unknown code page).
bool ApplyScanOptions(const ScanOptions& options, CliSession& session);
