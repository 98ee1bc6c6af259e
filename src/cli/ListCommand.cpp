#include "cli/ListCommand.h"

#include <ostream>

#include "cli/ListFormats.h"
#include "cli/Sources.h"
#include "volume/DriveTable.h"

CLI::App* AddListCommand(CLI::App& app, ListOptions& options) {
    CLI::App* list = app.add_subcommand("list", "Scan a FAT volume and list what was found");
    list->add_option("SOURCE", options.source, "Disk image, block device or bound drive (\"E:\")")
        ->required();
    list->add_option("--format", options.format, "Output format")
        ->check(CLI::IsMember({"text", "json", "csv"}))
        ->capture_default_str();
    AddScanOptions(*list, options.scan);
    return list;
}

int RunList(const ListOptions& options, CliSession& session) {
    if (!ApplyScanOptions(options.scan, session)) return EXIT_USAGE;
    std::vector<char> letters;
    int status = EXIT_ALL_DONE;
    if (!session.BindSources({options.source}, options.scan.partition, letters, status)) {
        return status;
    }
    const bool severalDrives = letters.size() > 1;
    std::vector<ListedRecord> all;
    for (size_t i = 0; i < letters.size(); ++i) {
        const char letter = letters[i];
        const bool driveFailed = session.ScanDrive(letter) > 0;
        if (driveFailed) status = EXIT_SOME_FAILED;
        const FoundEntryArray* entries = session.Entries();
        if (entries == nullptr) continue;
        const DriveBinding* drive = session.doc.m_driveTable.Find(letter);
        std::vector<ListedRecord> records =
            CollectListedRecords(*entries, letter, drive != nullptr ? drive->partition : 0);
        if (records.empty() && !driveFailed) {
            session.Fail(DriveTitle(session.doc.m_driveTable, letter) + " no deleted files found",
                         EXIT_ALL_DONE);
        }
        if (options.format == "text" && !records.empty()) {
            // A table per drive, each under its own heading when there are several.
            if (severalDrives) {
                session.out << (all.empty() ? "" : "\n") << "Drive "
                            << DriveTitle(session.doc.m_driveTable, letter) << '\n';
            }
            WriteListText(session.out, records);
        }
        all.insert(all.end(), records.begin(), records.end());
    }
    if (options.format == "json") {
        session.out << ListJson(all, severalDrives)
                           .dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
                    << '\n';
    } else if (options.format == "csv") {
        WriteListCsv(session.out, all, severalDrives);
    }
    return status;
}
