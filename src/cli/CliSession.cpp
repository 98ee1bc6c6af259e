#include "cli/CliSession.h"

#include <ostream>

#include "app/ImageMapfile.h"
#include "cli/Sources.h"

CliSession::CliSession(std::ostream& output, std::ostream& errors, const TerminalInfo& info)
    : out(output),
      err(errors),
      terminal(info),
      messages(errors),
      dialogs(errors, info),
      doc(messages) {
    // The dialogs are declared before the document, so they are built before it and destroyed
    // after it.
    doc.SetScanDialogs(&dialogs);
}

int CliSession::Fail(const std::string& text, int status) {
    err << "varnel: " << text << '\n' << std::flush;
    return status;
}

void CliSession::Note(const std::string& text) {
    if (!messages.quiet) Fail(text, EXIT_ALL_DONE);
}

bool CliSession::BindDriveOptions(const GlobalOptions& global, int& status) {
    for (const std::string& spec : global.driveSpecs) {
        std::string error;
        const DriveOptionResult result = BindDriveOption(doc.driveTable, spec, error);
        if (result == DriveOptionResult::Bound) continue;
        status =
            Fail(error, result == DriveOptionResult::Malformed ? EXIT_USAGE : EXIT_SOURCE_UNUSABLE);
        return false;
    }
    return true;
}

bool CliSession::BindSources(const std::vector<std::string>& sources, int partition,
                             std::vector<char>& letters, int& status) {
    for (const std::string& source : sources) {
        std::vector<char> bound;
        std::string error;
        if (!BindSourceArgument(doc.driveTable, source, bound, error)) {
            status = Fail(error, EXIT_SOURCE_UNUSABLE);
            return false;
        }
        if (partition != ALL_PARTITIONS &&
            !SelectPartition(doc.driveTable, bound, partition, error)) {
            status = Fail(source + ": " + error, EXIT_USAGE);
            return false;
        }
        letters.insert(letters.end(), bound.begin(), bound.end());
    }
    return AttachMapfile(letters, status);
}

bool CliSession::AttachMapfile(const std::vector<char>& letters, int& status) {
    if (mapfile.empty()) return true;
    std::string error;
    if (AttachRescueMap(doc.driveTable, letters, mapfile, error)) return true;
    status = Fail(error, EXIT_USAGE);
    return false;
}

int CliSession::ScanDrive(char letter) {
    // The sink's count runs on over the whole session, so the difference is taken: 2 before and 5
    // after gives 3.
    const int before = messages.WarningCount();
    doc.OnDrive(DriveCommandId(letter));
    return messages.WarningCount() - before;
}

const FoundEntryArray* CliSession::Entries() const {
    return doc.scanThrew ? nullptr : doc.CurrentEntries();
}

FoundEntryArray* CliSession::Entries() {
    return const_cast<FoundEntryArray*>(static_cast<const CliSession&>(*this).Entries());
}
