/*
 * Prints, for each drive the sources bind to, its source and type, the messages its scan raised
 * and, after a quiet scan that left entries, the fields of its volume. The command line is only
 * declared first; the run later reads the filled options, so these must outlive the parse. All
 * drives go through the one document of the session, so each is described right after its own scan
 * and before the next one starts.
 */
#include "cli/InfoCommand.h"

#include <algorithm>
#include <ostream>

#include "app/ScanReport.h"
#include "cli/ListFormats.h"
#include "cli/ScanOptions.h"
#include "cli/Sources.h"
#include "volume/HumanSize.h"
#include "volume/SourceIdentity.h"

namespace {

void WriteDrive(std::ostream& out, const DriveTable& table, char letter) {
    const DriveBinding* drive = table.Find(letter);
    out << "Drive " << DriveTitle(table, letter) << '\n';
    out << "  source: " << (drive != nullptr ? drive->sourcePath : std::string("-")) << '\n';
    out << "  type: " << (table.GetDriveType(letter) == DRIVE_REMOVABLE ? "removable" : "fixed")
        << '\n';
}

void WriteMessages(std::ostream& out, const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
        std::string shown = text;
        while (!shown.empty() && shown.back() == '\n') shown.pop_back();
        // Further lines of a message are indented by the 11 columns of "  message: ", so "a\nb\n"
        // shows b right below a; the final line break is cut first, or it would leave a line of
        // blanks.
        std::string indented = "  message: ";
        for (char c : shown) {
            indented += c;
            if (c == '\n') indented += "           ";
        }
        out << indented << '\n';
    }
}

// What a person looks for first: names and sizes. The labels come as libblkid reads them.
InfoFields SummaryFields(const SourceIdentity& identity, const VolumeDescription& volume) {
    // These texts come from the medium, so control characters in them are escaped before they
    // reach the terminal.
    const auto orDash = [](const std::string& text) {
        return text.empty() ? std::string("-") : TerminalSafe(text);
    };
    const auto size = [](uint64_t bytes) {
        return HumanSize(bytes) + " (" + std::to_string(bytes) + " bytes)";
    };
    return {{"label", orDash(identity.label)},
            {"bootSectorLabel", orDash(identity.bootSectorLabel)},
            {"serialNumber", orDash(identity.uuid)},
            {"oemName", orDash(identity.oemName)},
            {"size", size(volume.bytes)},
            {"free", size(volume.freeBytes)}};
}

void WriteFields(std::ostream& out, const InfoFields& fields) {
    for (const auto& [name, value] : fields) out << "  " << name << ": " << value << '\n';
}

// Scans one drive with the messages held back, and describes it. True when the drive command
// showed no message.
bool DescribeDrive(CliSession& session, char letter) {
    CollectingMessageSink collected;
    session.doc.seams.messages = &collected;
    session.doc.OnDrive(DriveCommandId(letter));
    // The collecting sink ends with this function, so the session's own sink is put back before
    // the document can send another message.
    session.doc.seams.messages = &session.messages;

    Document& doc = session.doc;
    WriteDrive(session.out, doc.driveTable, letter);
    WriteMessages(session.out, collected.texts);
    // Any message suppresses the fields and makes the result false. A quiet scan without entries
    // also prints no fields, but still counts as a success.
    if (collected.texts.empty() && session.Entries() != nullptr) {
        const DriveBinding* drive = doc.driveTable.Find(letter);
        const SourceIdentity identity = drive != nullptr ? IdentifyDrive(*drive) : SourceIdentity{};
        const VolumeDescription volume = DescribeVolume(doc);
        WriteFields(session.out, SummaryFields(identity, volume));
        WriteFields(session.out, volume.fields);
    }
    return collected.texts.empty();
}

}  // namespace

CLI::App* AddInfoCommand(CLI::App& app, InfoOptions& options) {
    CLI::App* info = app.add_subcommand(
        "info", "Show the geometry, free space and state of the FAT volumes of the sources");
    info->add_option("SOURCE", options.sources,
                     "Disk image, block device or bound drive (\"E:\"); one drive per FAT "
                     "partition")
        ->required();
    info->add_option("--partition", options.partition, "Only this FAT partition of the source")
        ->check(PartitionNumber());
    AddMapfileOption(*info, options.mapfile);
    return info;
}

int RunInfo(const InfoOptions& options, CliSession& session) {
    std::vector<char> letters;
    int status = EXIT_ALL_DONE;
    session.mapfile = options.mapfile;
    if (!session.BindSources(options.sources, options.partition, letters, status)) return status;
    for (size_t i = 0; i < letters.size(); ++i) {
        if (i > 0) session.out << '\n';
        // A drive with messages sets the exit status and the loop goes on, so the remaining drives
        // are still described; a later good drive does not reset the status.
        if (!DescribeDrive(session, letters[i])) status = EXIT_SOURCE_UNUSABLE;
    }
    return status;
}
