#include "cli/RunVarnel.h"

#include <CLI/CLI.hpp>
#include <ostream>

#include "cli/CliSession.h"
#include "cli/DrivesCommand.h"
#include "cli/InfoCommand.h"
#include "cli/ListCommand.h"
#include "cli/RecoverCommandLine.h"

namespace {

struct Commands {
    GlobalOptions global;
    InfoOptions info;
    DrivesOptions drives;
    ListOptions list;
    RecoverOptions recover;
};

void AddGlobalOptions(CLI::App& app, GlobalOptions& global) {
    app.add_option("--drive", global.driveSpecs,
                   "Bind a drive letter to a disk image or block device: --drive E=card.img")
        ->type_name("X=PATH")
        ->take_all();
}

}  // namespace

int RunVarnel(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
              const TerminalInfo& terminal) {
    CLI::App app{
        "varnel: find and recover deleted files on FAT12, FAT16 and FAT32 volumes.\n"
        "Sources are only ever read; recovered files go to another drive."};
    app.set_version_flag("--version", "varnel 1.04");
    app.require_subcommand(1);
    app.fallthrough();
    Commands commands;
    AddGlobalOptions(app, commands.global);
    CLI::App* info = AddInfoCommand(app, commands.info);
    CLI::App* drives = AddDrivesCommand(app, commands.drives);
    CLI::App* list = AddListCommand(app, commands.list);
    CLI::App* recover = AddRecoverCommand(app, commands.recover);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e, out, err);
        return status == 0 ? EXIT_ALL_DONE : EXIT_USAGE;
    }

    CliSession session(out, err, terminal);
    int status = EXIT_ALL_DONE;
    if (!session.BindDriveOptions(commands.global, status)) return status;
    if (info->parsed()) return RunInfo(commands.info, session);
    if (drives->parsed()) return RunDrives(commands.drives, session);
    if (list->parsed()) return RunList(commands.list, session);
    if (recover->parsed()) return RunRecover(commands.recover, session);
    return EXIT_USAGE;
}
