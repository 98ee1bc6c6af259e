/*
 * Takes the program's arguments to an exit status. RunVarnel declares the global options and the
 * subcommands, answers a help request before parsing, and turns parse errors, stray words and a
 * missing command into usage errors. Only then does it open a CliSession, bind the --drive letters
 * and run the parsed command. The commands share that session, and the final flush of standard
 * output can still turn success into failure.
 */
#include "cli/RunVarnel.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <ostream>

#include "cli/CliSession.h"
#include "cli/DrivesCommand.h"
#include "cli/InfoCommand.h"
#include "cli/ListCommand.h"
#include "cli/RecoverCommandLine.h"
#include "cli/UsageErrors.h"

namespace {

// The literals are joined by the compiler, so VARNEL_VERSION must be defined as a quoted string.
constexpr const char* kVersion = "varnel " VARNEL_VERSION;
constexpr const char* kTryHelp = "Try 'varnel --help' for more information.";

// Storage for every option value. CLI11 holds references into it, so one object must live from the
// declaration of the options until the command has run.
struct Commands {
    GlobalOptions global;
    InfoOptions info;
    DrivesOptions drives;
    ListOptions list;
    RecoverOptions recover;
    std::string helpTopic;
};

void AddGlobalOptions(CLI::App& app, GlobalOptions& global) {
    // One value per --drive, so that "list --drive E=card.img E:" leaves E: to the command.
    app.add_option("--drive", global.driveSpecs,
                   "Bind a drive letter to a disk image or block device: --drive E=card.img")
        ->type_name("X=PATH")
        ->allow_extra_args(false);
    app.add_flag("-q,--quiet", global.quiet,
                 "No progress line and no notes; warnings and errors are still shown");
}

CLI::App* AddHelpCommand(CLI::App& app, std::string& topic) {
    CLI::App* help = app.add_subcommand("help", "Show the help of varnel or of one command");
    help->add_option("COMMAND", topic, "The command to explain");
    return help;
}

// Every option name of the program, for "did you mean".
std::vector<std::string> OptionNames(const CLI::App& app) {
    std::vector<std::string> names;
    const auto add = [&names](const CLI::App& command) {
        // get_lnames gives long names without their dashes, which are put back for comparison with
        // typed words.
        for (const CLI::Option* option : command.get_options()) {
            for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        }
    };
    add(app);
    // The empty filter selects every declared subcommand; calling without an argument would give
    // only the parsed ones.
    for (const CLI::App* command : app.get_subcommands({})) add(*command);
    return names;
}

std::vector<std::string> CommandNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* command : app.get_subcommands({})) names.push_back(command->get_name());
    return names;
}

// Returns the first declared subcommand that was parsed, or null when there was none.
const CLI::App* ParsedCommand(const CLI::App& app) {
    for (const CLI::App* command : app.get_subcommands({})) {
        if (command->parsed()) return command;
    }
    return nullptr;
}

int UsageError(std::ostream& err, const std::string& text) {
    err << "varnel: " << text << '\n' << kTryHelp << '\n' << std::flush;
    return EXIT_USAGE;
}

// The words of `varnel help [COMMAND]`, when that is the command: read before the parse,
// since the parse would take a command named after "help" for the command to run.
bool HelpRequest(int argc, const char* const* argv, std::string& topic) {
    // Collects the words that are neither options nor the value of --drive: "varnel --drive
    // E=card.img help list" leaves "help" and "list", so the topic is "list". Without skipping the
    // value, "E=card.img" would be the first word and the request would be missed.
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--drive") {
            ++i;  // its value
        } else if (!argument.starts_with("-")) {
            words.push_back(argument);
        }
    }
    if (words.empty() || words.front() != "help") return false;
    topic = words.size() > 1 ? words[1] : "";
    return true;
}

int RunHelp(const CLI::App& app, const std::string& topic, std::ostream& out, std::ostream& err) {
    if (topic.empty()) {
        out << app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
        return EXIT_ALL_DONE;
    }
    for (const CLI::App* command : app.get_subcommands({})) {
        if (command->get_name() == topic) {
            out << command->get_formatter()->make_help(command, "varnel " + topic,
                                                       CLI::AppFormatMode::Normal);
            return EXIT_ALL_DONE;
        }
    }
    // A topic that matches no subcommand is a usage error, worded with the known command names.
    return UsageError(err, UnexpectedArgumentText(topic, false, CommandNames(app), {}));
}

// A listing cut short by a full disk or a closed pipe must not look complete: the command
// fails with a message, as GNU tools do.
int CheckOutputWritten(CliSession& session, int status) {
    // Cleared first so that an error number left by an earlier call is not given as the reason. If
    // the stream had already failed before this flush, errno may stay 0 and the message goes
    // without a reason.
    errno = 0;
    session.out.flush();
    if (session.out) return status;
    const std::string reason = errno != 0 ? std::string(": ") + std::strerror(errno) : "";
    // A status that already tells of a failure is kept; only EXIT_ALL_DONE is replaced.
    return session.Fail("write error on standard output" + reason,
                        status == EXIT_ALL_DONE ? EXIT_SOME_FAILED : status);
}

}  // namespace

int RunVarnel(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
              const TerminalInfo& terminal) {
    CLI::App app{
        "varnel: find and recover deleted files on FAT12, FAT16, FAT32 and exFAT volumes.\n"
        "Sources are only ever read; recovered files go to another drive."};
    app.name("varnel");
    app.set_version_flag("-V,--version", kVersion);
    // Lets a global option stand after the command, as in "varnel list --quiet". Subcommands copy
    // this setting when they are created, so it must come before they are added.
    app.fallthrough();
    Commands commands;
    AddGlobalOptions(app, commands.global);
    CLI::App* info = AddInfoCommand(app, commands.info);
    CLI::App* drives = AddDrivesCommand(app, commands.drives);
    CLI::App* list = AddListCommand(app, commands.list);
    CLI::App* recover = AddRecoverCommand(app, commands.recover);
    AddHelpCommand(app, commands.helpTopic);
    if (HelpRequest(argc, argv, commands.helpTopic))
        return RunHelp(app, commands.helpTopic, out, err);
    // Words the commands do not take end up here, to be named with the nearest known word.
    app.allow_extras();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 also reports help and version requests by throwing, with exit code 0; app.exit
        // prints their text.
        if (e.get_exit_code() == 0) return app.exit(e, out, err);  // --help, --version
        return UsageError(err, e.what());
    }
    const CLI::App* command = ParsedCommand(app);
    // Leftover words are checked before the missing command, so that a mistyped command is named
    // itself instead of being reported as no command at all.
    if (!app.remaining().empty()) {
        return UsageError(err, UnexpectedArgumentText(app.remaining().front(), command != nullptr,
                                                      CommandNames(app), OptionNames(app)));
    }
    if (command == nullptr) {
        return UsageError(err, MissingCommandText(CommandNames(app)));
    }

    // A changed copy, since the caller's terminal information is const.
    TerminalInfo shown = terminal;
    if (commands.global.quiet) shown.stderrIsTty = false;  // no progress line, no questions
    CliSession session(out, err, shown);
    session.messages.quiet = commands.global.quiet;
    int status = EXIT_ALL_DONE;
    // The letters must be bound before a command runs, because its SOURCE may be a bound drive
    // such as "E:".
    if (!session.BindDriveOptions(commands.global, status)) return status;
    if (info->parsed()) status = RunInfo(commands.info, session);
    if (drives->parsed()) status = RunDrives(commands.drives, session);
    if (list->parsed()) status = RunList(commands.list, session);
    if (recover->parsed()) status = RunRecover(commands.recover, session);
    return CheckOutputWritten(session, status);
}
