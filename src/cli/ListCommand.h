#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/ScanOptions.h"

struct ListOptions {
    std::string source;
    std::string format = "text";
    bool verbose = false;        // the text table shows why each file was rated so
    bool humanReadable = false;  // the text table's sizes in KiB, MiB, GiB
    std::string domainMap;       // a ddrescue domain mapfile of what the scan and the files need
    std::vector<std::string> domainFiles;  // the files it covers, as recover's ENTRY; all if none
    ScanOptions scan;
};

// `varnel list SOURCE`: scans like the drive command and prints the found files and
// directories as a table, JSON or CSV.
CLI::App* AddListCommand(CLI::App& app, ListOptions& options);
int RunList(const ListOptions& options, CliSession& session);
