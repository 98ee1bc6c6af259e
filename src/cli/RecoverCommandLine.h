#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/ScanOptions.h"

struct RecoverOptions {
    std::string source;
    std::vector<std::string> entries;
    std::string destination;
    bool all = false;
    bool includeLost = false;  // --all writes files rated lost too
    bool verbose = false;
    std::string report;        // --report FILE
    std::string reportFormat;  // --report-format: "json", "dfxml", "" for the extension's
    ScanOptions scan;
};

// `varnel recover SOURCE --to DIR (ENTRY... | --all)`: scans like the drive command, then
// writes the chosen files into DIR with the recovery engine, directories as a copy of the
// found tree, and reports like the desktop program's recover command.
CLI::App* AddRecoverCommand(CLI::App& app, RecoverOptions& options);
int RunRecover(const RecoverOptions& options, CliSession& session);
