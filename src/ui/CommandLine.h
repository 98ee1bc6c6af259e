#pragma once

#include <QStringList>
#include <string>
#include <vector>

// One source named on the command line: "--drive X=PATH" (letter X) or a bare PATH (letter 0,
// the next free one).
struct SourceArgument {
    char letter = 0;
    std::string path;
};

// varnel-gui [--drive X=PATH]... [PATH]... [--codepage CP] [--no-device-scan]
struct StartupOptions {
    std::vector<SourceArgument> sources;  // in the order given, --drive ones first
    std::string codePage = "CP437";
    bool scanBlockDevices = true;
};

// Parses the program's arguments (argv[0] first). False with `error` set when they are
// malformed; --help and --version print and end the program as usual.
bool ParseCommandLine(const QStringList& arguments, StartupOptions& options, QString& error);
