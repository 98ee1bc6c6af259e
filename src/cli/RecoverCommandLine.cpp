#include "cli/RecoverCommandLine.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>

#include "cli/EntrySelection.h"
#include "cli/ListFormats.h"
#include "recover/DestinationCheck.h"
#include "recover/RecoverCommand.h"
#include "recover/RecoverPlan.h"
#include "recover/RecoverResult.h"
#include "scan/EntryPaths.h"
#include "scan/FoundEntryArray.h"
#include "volume/Fat32Volume.h"
#include "volume/FatVolume.h"

namespace {

// The destination as an absolute path: the destination rules take nothing else.
std::string AbsoluteDestination(const std::string& typed) {
    if (typed.empty() || typed[0] == '/' || typed[0] == '~') return typed;
    std::error_code error;
    const std::filesystem::path cwd = std::filesystem::current_path(error);
    if (error) return typed;
    return (cwd / typed).lexically_normal().string();
}

std::string Joined(const std::string& destination, const std::string& relative) {
    if (relative.empty()) return destination;
    std::string path = destination;
    if (path.empty() || path.back() != '/') path += '/';
    return path + relative;
}

// Whether one of the directories `relative` names below `destination` is a symbolic link:
// a link planted there could lead the files of a found directory out of the destination.
bool PassesThroughLink(const std::string& destination, const std::string& relative) {
    std::string path = destination;
    size_t start = 0;
    while (start < relative.size()) {
        const size_t end = std::min(relative.find('/', start), relative.size());
        path = Joined(path, relative.substr(start, end - start));
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return true;
        start = end + 1;
    }
    return false;
}

int VolumeIsSameDisk(CDaoViewDoc& doc) {
    return doc.WithVolume([](auto& volume) { return volume.IsSameDisk(); }, [] { return 0; });
}

// One run of the recovery: the destination's directories made on first use, the codes
// collected in one report.
class RecoverRun {
  public:
    RecoverRun(CliSession& session, const FoundEntryArray& entries, const std::string& destination,
               bool verbose)
        : session_(session), entries_(entries), destination_(destination), verbose_(verbose) {
        if (verbose_) paths_ = AllEntryPaths(entries_);
    }

    // False when the run had to stop (codes 8 and 12).
    bool Recover(const PlannedFile& file) {
        const std::string directory = Joined(destination_, file.directory);
        if (!DirectoryReady(file.directory, directory)) {
            failed_ = true;
            Say(file, "not recovered: the directory " + directory + " cannot be used");
            return true;
        }
        FoundEntry entry = entries_[file.index];
        SetFoundName(entry.name, file.outputName.c_str());
        const int result = RecoverEntryTo(session_.doc, entry, directory);
        const int code = report.Record(result);
        if (code != RECOVER_DONE) failed_ = true;
        Say(file, ResultText(result));
        if (code == RECOVER_DIR_NOT_WRITABLE) {
            Inform("Cannot save to:\n" + directory + "\n\nPlease choose a valid path.");
            return false;
        }
        if (code == RECOVER_WRITE_ERROR) {
            Inform("File could not be saved. Is the disk full?");
            return false;
        }
        return true;
    }

    bool Failed() const { return failed_; }

    RecoverReport report;

  private:
    bool DirectoryReady(const std::string& relative, const std::string& directory) {
        auto known = ready_.find(relative);
        if (known != ready_.end()) return known->second;
        // Before anything is created: the destination rules would make the missing
        // directories wherever a link points.
        bool ready = false;
        if (PassesThroughLink(destination_, relative)) {
            session_.Fail(directory + " passes through a symbolic link; its files are skipped",
                          EXIT_SOME_FAILED);
        } else {
            ready = AcceptDestination(session_.doc, directory);
        }
        ready_[relative] = ready;
        return ready;
    }

    void Say(const PlannedFile& file, const std::string& result) {
        if (!verbose_) return;
        const std::string target =
            file.directory.empty() ? file.outputName : file.directory + "/" + file.outputName;
        session_.out << file.index << ' ' << TerminalSafe(paths_[static_cast<size_t>(file.index)])
                     << " -> " << TerminalSafe(target) << ": " << result << '\n';
    }

    void Inform(const std::string& text) {
        session_.doc.m_pMessages->AfxMessageBox(text, MB_ICONINFORMATION);
    }

    CliSession& session_;
    const FoundEntryArray& entries_;
    std::string destination_;
    bool verbose_;
    bool failed_ = false;
    std::map<std::string, bool> ready_;
    std::vector<std::string> paths_;  // of every record, for --verbose
};

bool CheckSelection(const RecoverOptions& options, CliSession& session) {
    if (options.all == options.entries.empty()) return true;
    session.Fail(options.all ? "give either ENTRY arguments or --all, not both"
                             : "name the entries to recover, or give --all (see varnel list)",
                 EXIT_USAGE);
    return false;
}

bool ChooseDrive(const RecoverOptions& options, CliSession& session, char& letter, int& status) {
    std::vector<char> letters;
    if (!session.BindSources({options.source}, options.scan.partition, letters, status)) {
        return false;
    }
    if (letters.size() > 1) {
        std::string partitions;
        for (char l : letters) {
            partitions += " " + std::to_string(session.doc.m_driveTable.Find(l)->partition);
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

std::string ResultText(int code) {
    std::string flags;
    if (code >= RECOVER_FLAG_DEFAULT_NAME + RECOVER_FLAG_DEFAULT_EXT) {
        flags = " (default name and extension)";
        code -= RECOVER_FLAG_DEFAULT_NAME + RECOVER_FLAG_DEFAULT_EXT;
    } else if (code >= RECOVER_FLAG_DEFAULT_EXT) {
        flags = " (default extension .ZEP)";
        code -= RECOVER_FLAG_DEFAULT_EXT;
    } else if (code >= RECOVER_FLAG_DEFAULT_NAME) {
        flags = " (default name ZEP_nnnn)";
        code -= RECOVER_FLAG_DEFAULT_NAME;
    }
    switch (code) {
        case RECOVER_DONE:
            return "recovered" + flags;
        case RECOVER_SPACE_ALLOCATED:
            return "not recovered: its disk space is already allocated";
        case RECOVER_READ_ERROR:
            return "partly recovered: a sector could not be read" + flags;
        case RECOVER_DIR_NOT_WRITABLE:
            return "not recovered: the directory cannot be written";
        case RECOVER_NAME_EXISTS:
            return "not recovered: a file of that name already exists";
        case RECOVER_WRITE_ERROR:
            return "partly recovered: writing failed (disk full?)" + flags;
        case RECOVER_INCOMPLETE:
            return "partly recovered: the free space ran out" + flags;
        case RECOVER_NAME_INVALID:
            return "not recovered: no usable name" + flags;
        default:
            return "not recovered (result " + std::to_string(code) + ")";
    }
}

CLI::App* AddRecoverCommand(CLI::App& app, RecoverOptions& options) {
    CLI::App* recover =
        app.add_subcommand("recover", "Scan a FAT volume and recover found files into a directory");
    recover
        ->add_option("SOURCE", options.source, "Disk image, block device or bound drive (\"E:\")")
        ->required();
    recover->add_option("ENTRY", options.entries,
                        "Index or path of a found file or directory, as varnel list prints it");
    recover
        ->add_option("--to", options.destination,
                     "Destination directory (created when missing); never on the source")
        ->required();
    recover->add_flag("--all", options.all, "Recover every found file, with the directory tree");
    recover->add_flag("--verbose", options.verbose, "One line per file with its result");
    AddScanOptions(*recover, options.scan);
    return recover;
}

int RunRecover(const RecoverOptions& options, CliSession& session) {
    if (!CheckSelection(options, session) || !ApplyScanOptions(options.scan, session)) {
        return EXIT_USAGE;
    }
    char letter = 0;
    int status = EXIT_ALL_DONE;
    if (!ChooseDrive(options, session, letter, status)) return status;
    if (session.ScanDrive(letter) > 0 || session.Entries() == nullptr) return EXIT_SOME_FAILED;
    const FoundEntryArray& entries = *session.Entries();

    std::vector<int> selected;
    std::string error;
    if (!ResolveEntries(entries, options.entries, selected, error)) {
        return session.Fail(error, EXIT_USAGE);
    }
    const std::string destination = AbsoluteDestination(options.destination);
    if (!AcceptDestination(session.doc, destination)) return EXIT_SOME_FAILED;
    if (VolumeIsSameDisk(session.doc) == 0) {
        session.messages.AfxMessageBox("Disk has changed. Scan again.", MB_ICONEXCLAMATION);
        return EXIT_SOME_FAILED;
    }

    const RecoverPlan plan = PlanRecovery(entries, selected, options.all);
    for (const std::string& note : plan.notes) session.Fail(TerminalSafe(note), EXIT_ALL_DONE);
    if (plan.files.empty()) return session.Fail("no found files to recover", EXIT_SOME_FAILED);

    // As the destination rules left it (a leading "~" expanded): each directory made below it
    // replaces the document's destination, the report quotes this one.
    const std::string accepted = session.doc.m_strDestination;
    RecoverRun run(session, entries, accepted, options.verbose);
    for (const PlannedFile& file : plan.files) {
        if (!run.Recover(file)) break;
    }
    run.report.Show(session.doc, accepted);
    return run.Failed() ? EXIT_SOME_FAILED : EXIT_ALL_DONE;
}
