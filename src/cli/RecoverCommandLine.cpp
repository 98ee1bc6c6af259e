/*
 * Carries out `recover` from its options to an exit status. AddRecoverCommand binds the options,
 * and RunRecover then checks them, binds the source to one drive letter, scans it, resolves the
 * entries, settles the destination, builds a plan and lets RecoverPlanRun copy the files. The
 * CliSession is the state shared by these steps: it holds the drive table, the scan result, the
 * streams and the messages. The order matters, because the report path can only be checked once
 * the drive is bound, and the plan needs the scanned entries. Nothing is copied until every check
 * has passed.
 */
#include "cli/RecoverCommandLine.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>

#include "app/ScannedDfxmlVolume.h"
#include "cli/EntrySelection.h"
#include "cli/Interruption.h"
#include "cli/ListFormats.h"
#include "cli/RecoverProgressLine.h"
#include "recover/DestinationCheck.h"
#include "recover/PlanRun.h"
#include "recover/RecoverCommand.h"
#include "recover/RecoverDfxmlReport.h"
#include "recover/RecoverPlan.h"
#include "recover/RecoverResult.h"
#include "recover/RecoverRunReport.h"
#include "recover/ResultText.h"
#include "recover/UnreadableRanges.h"
#include "scan/EntryChecks.h"
#include "scan/EntryPaths.h"
#include "scan/FoundEntryArray.h"
#include "seams/MessageTexts.h"
#include "volume/DriveTable.h"

namespace {

// The destination as an absolute path: the destination rules take nothing else.
std::string AbsoluteDestination(const std::string& typed) {
    // An empty path, an absolute one and one beginning with "~" pass through as typed; the "~" is
    // expanded later by AcceptDestination. Anything else is joined to the working directory and
    // normalized without touching the disk: in /home/u/work, "../out" becomes /home/u/out.
    if (typed.empty() || typed[0] == '/' || typed[0] == '~') return typed;
    std::error_code error;
    const std::filesystem::path cwd = std::filesystem::current_path(error);
    // Without a working directory there is nothing to join to, so the relative text goes on to the
    // destination rules as it is.
    if (error) return typed;
    return (cwd / typed).lexically_normal().string();
}

// The --verbose line of one file: "INDEX PATH -> TARGET: RESULT", TARGET the name the file
// was actually written under.
void SayResult(CliSession& session, const std::vector<std::string>& paths, const PlannedFile& file,
               const std::string& directory, const RecoverOutcome& outcome) {
    // The written name can differ from the planned one; when the outcome carries none, the planned
    // name stands in so that the line still names a target.
    const std::string name = outcome.writtenName.empty() ? file.outputName : outcome.writtenName;
    const std::string target = file.directory.empty() ? name : file.directory + "/" + name;
    // This one code gets its text here because the message has to name the directory, which
    // ResultText is not given.
    const std::string result = outcome.code == RecoverCode::DirectoryUnusable
                                   ? "not recovered: the directory " + directory + " cannot be used"
                                   : ResultText(outcome, outcome.endCheck);
    // The file's index selects its path directly, so `paths` must cover the whole entry list in
    // list order, not just the planned files.
    session.out << file.index << ' ' << TerminalSafe(paths[static_cast<size_t>(file.index)])
                << " -> " << TerminalSafe(target) << ": " << TerminalSafe(result) << '\n';
    for (const UnreadableRange& range : outcome.unreadable)
        session.out << "    unreadable: " << UnreadableRangeText(range) << '\n';
}

// After the summary: each file that holds zeros where sectors could not be read, with the
// ranges, so that nothing of it is lost in silence.
void SayDamagedFiles(CliSession& session, const std::vector<DamagedFile>& damaged) {
    // Each file gets one line with its total of unreadable bytes, then one line per range. Fail
    // serves only to print here: its result is dropped, and RunRecover works out the exit status
    // by itself.
    for (const DamagedFile& file : damaged) {
        const std::string target = file.file.directory.empty()
                                       ? file.writtenName
                                       : file.file.directory + "/" + file.writtenName;
        session.Fail(TerminalSafe(target) + ": " + GroupedNumber(UnreadableBytes(file.unreadable)) +
                         " bytes unreadable, written as zeros",
                     0);
        for (const UnreadableRange& range : file.unreadable)
            session.Fail(TerminalSafe(target) + ": unreadable " + UnreadableRangeText(range), 0);
    }
}

// Says what --all left out.
void LeaveOutLostFiles(const FoundEntryArray& entries, RecoverPlan& plan, CliSession& session) {
    // With two arguments this calls the overload declared outside this namespace, which takes the
    // files out of `plan` and returns their number, so it is no recursion.
    const size_t lost = LeaveOutLostFiles(entries, plan);
    if (lost != 0)
        session.Note(CountText(lost, "file", "files") +
                     " rated lost left out (the clusters hold only one byte value); "
                     "--include-lost writes them");
}

RecoverReportHeader ReportHeader(const RecoverOptions& options, CliSession& session,
                                 const std::string& destination) {
    // The destination is the accepted path, while the command line repeats what was typed. That
    // line is rebuilt from the options rather than taken from argv, and the selection and scan
    // settings are recorded separately in `options`.
    RecoverReportHeader header;
    header.source = options.source;
    header.sourceType = session.doc.CurrentVolumeType();
    header.destination = destination;
    // Without a scan state the list of unreadable directories simply stays empty.
    if (const ScanState* scan = session.doc.Scanned())
        header.unreadableDirectories = scan->unreadableDirectories;
    header.commandLine = "varnel recover " + options.source + " --to " + options.destination +
                         (options.all ? " --all" : "") + " --report " + options.report;
    // An ordered_json object keeps its fields in the order written here. A default-constructed
    // value is null, so "partition" is null when all partitions were asked for and a number
    // otherwise.
    header.options = {{"all", options.all},
                      {"includeLost", options.includeLost},
                      {"entries", options.entries},
                      {"completeScan", options.scan.completeScan},
                      {"shortNames", options.scan.shortNames},
                      {"codepage", options.scan.codePage},
                      {"partition", options.scan.partition == ALL_PARTITIONS
                                        ? nlohmann::ordered_json()
                                        : nlohmann::ordered_json(options.scan.partition)}};
    return header;
}

// A report written to the scanned source would overwrite what is being recovered.
bool ReportPathAllowed(const std::string& report, CliSession& session, char letter) {
    // An empty path means that no report was asked for.
    if (report.empty()) return true;
    if (!ReportLiesOnSource(session.doc.driveTable, letter, AbsoluteDestination(report)))
        return true;
    session.Fail("the report cannot be written to the drive where the files were located",
                 EXIT_USAGE);
    return false;
}

// The report's format: as asked, else by the file's extension.
bool WantsDfxml(const RecoverOptions& options) {
    // The option's IsMember check lets only "json" and "dfxml" through, so a non-empty format
    // other than "dfxml" is "json".
    if (!options.reportFormat.empty()) return options.reportFormat == "dfxml";
    return IsDfxmlReportPath(options.report);
}

bool CheckSelection(const RecoverOptions& options, CliSession& session) {
    // The two sides agree in the two valid cases: --all without entries (true, true) and entries
    // without --all (false, false). With both given, or neither, they differ, and `options.all`
    // then tells which message fits.
    if (options.all == options.entries.empty()) return true;
    session.Fail(options.all ? "give either ENTRY arguments or --all, not both"
                             : "name the entries to recover, or give --all (see varnel list)",
                 EXIT_USAGE);
    return false;
}

// Binds the source and settles on a single drive letter. On false, `status` holds the exit status
// to return and `letter` is unchanged; a failed BindSources reports through the same `status`.
bool ChooseDrive(const RecoverOptions& options, CliSession& session, char& letter, int& status) {
    std::vector<char> letters;
    if (!session.BindSources({options.source}, options.scan.partition, letters, status)) {
        return false;
    }
    if (letters.size() > 1) {
        // Each number is added with a space before it, and substr(1) drops the first space:
        // partitions 1 and 3 give " 1 3", shown as "1 3".
        std::string partitions;
        for (char l : letters) {
            partitions += " " + std::to_string(session.doc.driveTable.Find(l)->partition);
        }
        status = session.Fail(options.source + " holds several FAT partitions (" +
                                  partitions.substr(1) + "): choose one with --partition N",
                              EXIT_USAGE);
        return false;
    }
    letter = letters.front();
    return true;
}

}  // namespace

// CLI11 keeps references to the fields of `options` and fills them during the parse, so the object
// must outlive `app`'s parsing.
CLI::App* AddRecoverCommand(CLI::App& app, RecoverOptions& options) {
    CLI::App* recover =
        app.add_subcommand("recover", "Scan a FAT volume and recover found files into a directory");
    recover
        ->add_option("SOURCE", options.source, "Disk image, block device or bound drive (\"E:\")")
        ->required();
    recover->add_option("ENTRY", options.entries,
                        "Index or path of a found file or directory, as varnel list prints it");
    recover
        ->add_option("-o,--to", options.destination,
                     "Destination directory (created when missing); never on the source")
        ->required();
    recover->add_flag("-a,--all", options.all, "Recover every found file, with the directory tree");
    recover->add_flag("--include-lost", options.includeLost,
                      "With --all, also write the files rated lost (their clusters hold one byte "
                      "value throughout)");
    recover->add_flag("-v,--verbose", options.verbose, "One line per file with its result");
    recover
        ->add_option("--report", options.report,
                     "Write a JSON report of the run to FILE: per file its source, written "
                     "path, result, cluster runs and SHA-256")
        ->type_name("FILE");
    // A value outside the set fails the parse; leaving the option out keeps the string empty,
    // which WantsDfxml takes as "go by the extension".
    recover
        ->add_option("--report-format", options.reportFormat,
                     "json or dfxml (Digital Forensics XML); by default dfxml for a FILE "
                     "ending in .xml, else json")
        ->check(CLI::IsMember({"json", "dfxml"}));
    AddScanOptions(*recover, options.scan);
    return recover;
}

// Runs the whole command and returns its exit status. Usage errors, an unusable source and a
// refused destination each return early, before anything is copied. Once the copy has begun, later
// steps run even after a failure or a stop, so that the summary, the damaged files and the report
// still describe what was done.
int RunRecover(const RecoverOptions& options, CliSession& session) {
    if (!CheckSelection(options, session) || !ApplyScanOptions(options.scan, session)) {
        return EXIT_USAGE;
    }
    char letter = 0;
    int status = EXIT_ALL_DONE;
    if (!ChooseDrive(options, session, letter, status)) return status;
    // This needs the letter and the drive table, so it follows ChooseDrive, but it comes before
    // the scan so that a bad path costs no scanning time.
    if (!ReportPathAllowed(options.report, session, letter)) return EXIT_USAGE;
    // A positive result from ScanDrive counts as failure; the null check guards the dereference
    // below.
    if (session.ScanDrive(letter) > 0 || session.Entries() == nullptr) {
        return EXIT_SOURCE_UNUSABLE;
    }
    const FoundEntryArray& entries = *session.Entries();

    std::vector<int> selected;
    std::string error;
    // With --all the entry list is empty, as CheckSelection made sure, and PlanRecovery is told by
    // its flag to take everything.
    if (!ResolveEntries(entries, options.entries, selected, error)) {
        return session.Fail(error, EXIT_USAGE);
    }
    const std::string destination = AbsoluteDestination(options.destination);
    // As the destination rules leave it (a leading "~" expanded): the plan's directories are
    // made below it, the report quotes it.
    const std::optional<std::string> accepted =
        AcceptDestination(destination, session.doc.ScannedSource(), session.messages);
    if (!accepted) return EXIT_SOME_FAILED;
    // Only an answer of exactly 0 stops the run here; other values let it go on.
    if (session.doc.Source().IsSameDisk() == 0) {
        session.messages.Show(TEXT_DISK_CHANGED, MB_ICONEXCLAMATION);
        return EXIT_SOME_FAILED;
    }

    RecoverPlan plan = PlanRecovery(entries, selected, options.all);
    if (options.all && !options.includeLost) LeaveOutLostFiles(entries, plan, session);
    // The notes are printed as warnings, and the dropped result leaves the exit status alone.
    for (const std::string& note : plan.notes) session.Fail(TerminalSafe(note), EXIT_ALL_DONE);
    // Tested after the lost files are left out, so --all on a volume with nothing but lost files
    // ends here too.
    if (plan.files.empty()) return session.Fail("no found files to recover", EXIT_SOME_FAILED);

    RecoverProgressLine progress(session.err, session.terminal.stderrIsTty);
    // Stays an empty function without --verbose. The path list is built only when it is needed,
    // since it holds a string for every entry.
    RecoverPlanRun::FileDone say;
    std::vector<std::string> paths;
    if (options.verbose) {
        paths = AllEntryPaths(entries);
        // The callback holds references to `paths` and `progress`, so both are declared before
        // `run` and outlive it.
        say = [&session, &paths, &progress](const PlannedFile& file, const std::string& directory,
                                            const RecoverOutcome& outcome) {
            // stdout and stderr may be one terminal: the line goes above the progress line.
            progress.Erase();
            SayResult(session, paths, file, directory, outcome);
            // Pushes the line out before the next figures redraw the progress line on the other
            // stream.
            session.out.flush();
        };
    }
    RecoverPlanRun run(session.doc.Source(), session.messages, entries, *accepted, say, &progress);
    run.recordFiles = !options.report.empty();  // only the report lists the files
    run.sourcePath = session.doc.driveTable.Find(letter)->sourcePath;
    {
        // The guard covers just the copy, during which the progress line's CancelRequested asks it
        // for an interruption.
        const InterruptionGuard interruption;
        run.Run(plan);
    }
    if (run.Cancelled()) session.Fail("stopped: the file being written is kept as incomplete", 0);
    run.report.Show(session.messages, session.doc.Source(), *accepted);
    session.Note(run.summary.Text());
    SayDamagedFiles(session, run.damaged);
    // Files in a directory the scan could not read are missing from the run: it is not whole.
    const bool directoriesUnread =
        session.doc.Scanned() != nullptr && !session.doc.Scanned()->unreadableDirectories.empty();
    // Even if every planned file was copied, an unread directory makes the status
    // EXIT_SOME_FAILED.
    int exitStatus = run.Failed() || directoriesUnread ? EXIT_SOME_FAILED : EXIT_ALL_DONE;
    if (!options.report.empty()) {
        std::string reportError;
        const RecoverReportHeader header = ReportHeader(options, session, *accepted);
        // The two lambdas have different types, so one is wrapped in std::function to give the
        // conditional a common type. Both capture locals by reference, which holds because
        // WriteReportFile is called within this block.
        const std::function<void(std::ostream&)> write =
            WantsDfxml(options)
                ? std::function<void(std::ostream&)>([&](std::ostream& out) {
                      WriteRecoverDfxml(out, header, ScannedDfxmlVolume(session.doc),
                                        session.doc.Source().Geometry(), run, entries);
                  })
                : [&](std::ostream& out) { WriteRecoverReport(out, header, run, entries); };
        if (!WriteReportFile(options.report, write, reportError)) {
            exitStatus = session.Fail(reportError, EXIT_SOME_FAILED);
        }
    }
    // A stop outranks the other results, including a report that could not be written.
    return run.Cancelled() ? EXIT_INTERRUPTED : exitStatus;
}
