#include "cli/DrivesCommand.h"

#include <algorithm>
#include <ostream>

#include "app/VolumeDetection.h"
#include "cli/ListFormats.h"
#include "volume/DeviceFacts.h"
#include "volume/DiskLayout.h"
#include "volume/HumanSize.h"
#include "volume/RawDisk.h"
#include "volume/SourceIdentity.h"
#include "volume/SourceProblems.h"

namespace {

std::string TypeName(int driveType) {
    switch (driveType) {
        case DRIVE_REMOVABLE:
            return "removable";
        case DRIVE_FIXED:
            return "fixed";
        default:
            return "none";
    }
}

void WriteTable(std::ostream& out, const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows) {
        for (size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], TerminalColumns(row[c]));
    }
    for (const auto& row : rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            if (c + 1 < row.size())
                line += std::string(widths[c] - TerminalColumns(row[c]) + 2, ' ');
        }
        out << line << '\n';
    }
}

constexpr const char* kLockedAdvice =
    "; run varnel with those rights, or image the device (dd, ddrescue) and name the image";

// A device the user may not open, with what sysfs and udev say of it.
std::vector<std::string> LockedRow(const DriveBinding& drive, const std::string& letter,
                                   int driveType) {
    // The drive cannot be read here, so label, size and partition come from the device facts and
    // not from its sectors.
    const DeviceFacts facts = DeviceFactsOf(drive.sourcePath);
    const std::string fileSystem =
        facts.fileSystem.empty() ? "no access" : "no access (" + facts.fileSystem + ")";
    return {letter,
            TypeName(driveType),
            fileSystem,
            facts.label.empty() ? "-" : facts.label,
            HumanSize(facts.size),
            facts.partition != 0 ? std::to_string(facts.partition) : "-",
            TerminalSafe(drive.sourcePath)};
}

}  // namespace

std::string FileSystemOf(Document& doc, const DriveBinding& drive, const SourceIdentity& identity) {
    if (identity.type == "vfat" && !identity.version.empty()) return identity.version;
    if (identity.IsReadableFileSystem()) return DetectFileSystemName(doc.driveTable, drive.letter);
    switch (identity.content) {
        case SourceContent::Unreadable:
            return "unreadable";
        case SourceContent::Empty:
            return "empty";
        case SourceContent::AllZero:
            return "all zero";
        case SourceContent::Unknown:
            return "unknown";
        default:
            return identity.TypeName() + " (not read)";
    }
}

CLI::App* AddDrivesCommand(CLI::App& app, DrivesOptions& options) {
    CLI::App* drives = app.add_subcommand(
        "drives", "List the drive letters: the sources given, then the FAT block devices found");
    drives->add_option("SOURCE", options.sources, "Disk image or block device to bind first");
    return drives;
}

int RunDrives(const DrivesOptions& options, CliSession& session) {
    std::vector<char> letters;
    int status = EXIT_ALL_DONE;
    if (!session.BindSources(options.sources, ALL_PARTITIONS, letters, status)) return status;
    DriveTable& table = session.doc.driveTable;
    table.BindBlockDevices();

    std::vector<std::vector<std::string>> rows = {
        {"DRIVE", "TYPE", "FS", "LABEL", "SIZE", "PARTITION", "SOURCE"}};
    std::vector<std::string> locked;  // what the devices the user may not open need
    for (const DriveBinding& drive : table.Bound()) {
        const std::string letter = std::string(1, drive.letter) + ":";
        if (drive.openError != 0) {
            rows.push_back(LockedRow(drive, letter, table.GetDriveType(drive.letter)));
            locked.push_back("varnel: " + letter + " " + TerminalSafe(drive.sourcePath) + " " +
                             OpenNeedsText(drive.sourcePath, drive.openError) + kLockedAdvice);
            continue;
        }
        const SourceIdentity identity = IdentifyDrive(drive);
        rows.push_back({letter, TypeName(table.GetDriveType(drive.letter)),
                        FileSystemOf(session.doc, drive, identity),
                        identity.label.empty() ? "-" : TerminalSafe(identity.label),
                        HumanSize(identity.size),
                        drive.partition != 0 ? std::to_string(drive.partition) : "-",
                        TerminalSafe(drive.sourcePath)});
    }
    if (rows.size() == 1) {
        session.err << "varnel: no FAT volume found; name an image or a device, e.g. "
                       "varnel drives card.img\n";
        return EXIT_ALL_DONE;
    }
    WriteTable(session.out, rows);
    for (const std::string& line : locked) session.err << line << '\n';
    return status;
}
