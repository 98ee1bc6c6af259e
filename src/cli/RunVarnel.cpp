#include "cli/RunVarnel.h"

#include <CLI/CLI.hpp>
#include <ostream>

int RunVarnel(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CLI::App app{"varnel: find and recover deleted files on FAT12, FAT16 and FAT32 volumes"};
    app.require_subcommand(1);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int status = app.exit(e, out, err);
        return status == 0 ? 0 : 2;
    }
    return 0;
}
