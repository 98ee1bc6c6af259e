/*
 * Scans the drives of one source and prints their found records as a text table, JSON, CSV or
 * DFXML, optionally adding up a ddrescue domain map on the way. The drives are scanned in turn
 * through the session's one document, so everything about a drive is taken from it before the next
 * scan. The JSON, CSV and DFXML writers and the domain span all drives and are completed after the
 * loop, while a text table belongs to a single drive. The exit status gathers the failures along
 * the way.
 */
#include "cli/ListCommand.h"

#include <algorithm>
#include <optional>
#include <ostream>

#include "app/ScanDomain.h"
#include "app/ScanReport.h"
#include "app/ScannedDfxmlVolume.h"
#include "cli/EntrySelection.h"
#include "cli/ListDfxml.h"
#include "cli/ListFormats.h"
#include "cli/Sources.h"
#include "recover/RecoverPlan.h"
#include "recover/RecoverRunReport.h"
#include "recover/RecoverSource.h"
#include "volume/DomainMapfile.h"
#include "volume/DriveTable.h"
#include "volume/RawDisk.h"
#include "volume/ReadExtents.h"

CLI::App* AddListCommand(CLI::App& app, ListOptions& options) {
    CLI::App* list = app.add_subcommand("list", "Scan a FAT volume and list what was found");
    list->add_option("SOURCE", options.source, "Disk image, block device or bound drive (\"E:\")")
        ->required();
    // RunList compares the format with these same four names and has no branch for another, so a
    // new format has to be added in both places.
    list->add_option("-f,--format", options.format, "Output format")
        ->check(CLI::IsMember({"text", "json", "csv", "dfxml"}))
        ->capture_default_str();
    list->add_flag("-v,--verbose", options.verbose, "Show why each file was rated as it was");
    list->add_flag("--human-readable", options.humanReadable,
                   "Sizes in the table in powers of 1024 (1.5 MiB)");
    list->add_option("--domain-map", options.domainMap,
                     "Write a GNU ddrescue domain mapfile to FILE marking what the scan read and "
                     "what the found files occupy, for ddrescue --domain-mapfile=FILE to rescue "
                     "those first from a failing card")
        ->type_name("FILE");
    // CLI11 looks up the name given to needs() at once and throws when it is unknown, so
    // --domain-map has to be added before this option.
    list->add_option("--files", options.domainFiles,
                     "With --domain-map: only these found files (and the files below these "
                     "directories), each an ENTRY as recover takes it: an index or range, a "
                     "path or a pattern such as \"/DCIM/*.JPG\"; every found file without it")
        ->type_name("ENTRY")
        ->needs("--domain-map");
    AddScanOptions(*list, options.scan);
    return list;
}

namespace {

// Writes the domain map; false after saying why it could not be.
bool WriteDomainMap(const std::string& path, const ReadExtents& domain, CliSession& session) {
    std::string error;
    if (WriteReportFile(
            path, [&](std::ostream& out) { WriteDomainMapfile(out, domain); }, error))
        return true;
    session.Fail(error, EXIT_SOME_FAILED);
    return false;
}

// Adds what the recovery of the chosen files needs to `domain`: those `arguments` name
// (recover's ENTRY, a directory standing for the files below it), or every found file. False
// after saying which ENTRY names no found record.
bool AddChosenToDomain(ReadExtents& domain, const std::vector<std::string>& arguments,
                       const FoundEntryArray& entries, CliSession& session) {
    // No arguments means every found file, so this case must leave before the resolving below,
    // which would select nothing.
    if (arguments.empty()) {
        AddScanToDomain(domain, session.doc);
        return true;
    }
    std::vector<int> selected;
    std::string error;
    if (!ResolveEntries(entries, arguments, selected, error)) {
        session.Fail(error, EXIT_USAGE);
        return false;
    }
    // This may stay empty, as for a directory with no files below it. It is still handed over as a
    // list, unlike the call above, which passes none and stands for every file.
    std::vector<int> files;
    for (const PlannedFile& file : PlanRecovery(entries, selected, false).files)
        files.push_back(file.index);
    AddScanToDomain(domain, session.doc, &files);
    return true;
}

}  // namespace

int RunList(const ListOptions& options, CliSession& session) {
    if (!ApplyScanOptions(options.scan, session)) return EXIT_USAGE;
    std::vector<char> letters;
    int status = EXIT_ALL_DONE;
    if (!session.BindSources({options.source}, options.scan.partition, letters, status)) {
        return status;
    }
    const bool severalDrives = letters.size() > 1;
    // At most one of the three writers exists, as the format is a single word. Each is made before
    // the loop so that several drives share one JSON array, one CSV header or one DFXML document.
    std::optional<ListJsonWriter> json;
    std::optional<ListCsvWriter> csv;
    if (options.format == "json") json.emplace(session.out);
    if (options.format == "csv") csv.emplace(session.out);
    std::optional<DfxmlWriter> dfxml;
    if (options.format == "dfxml") {
        dfxml.emplace(session.out, options.source, "varnel list --format dfxml " + options.source);
    }
    bool anyTable = false;
    std::optional<ReadExtents> domain;
    if (!options.domainMap.empty()) domain.emplace();
    for (const char letter : letters) {
        // A failed drive sets the status but is not skipped while the session has entries: what
        // was found is still listed, and only the note about finding nothing is held back.
        const bool driveFailed = session.ScanDrive(letter) > 0;
        if (driveFailed) status = EXIT_SOURCE_UNUSABLE;
        const FoundEntryArray* entries = session.Entries();
        if (entries == nullptr) continue;
        const DriveBinding* binding = session.doc.driveTable.Find(letter);
        const ScanReport report = ReportScan(session.doc);
        // Partition 0 is written as null in JSON and as an empty field in CSV. A null code page
        // leaves out the short names, and the cluster size turns a file's size into its cluster
        // count, rounded up: 5000 bytes in clusters of 4096 take 2.
        const ListedDrive drive{letter, binding != nullptr ? binding->partition : 0,
                                report.shortNames ? &session.doc.scanRequest.codePage : nullptr,
                                report.bytesPerCluster};
        RecoverSource& source = session.doc.Source();
        const ClusterGeometry geometry = source.Geometry();
        // A source that holds no volume (refused: no boot sector, nothing read) has no
        // geometry to describe, and DFXML has no volume of sector size 0: it is left out, as
        // fiwalk leaves out what it cannot open.
        const bool describable = geometry.bytesPerCluster != 0;
        if (dfxml && describable) dfxml->BeginVolume(ScannedDfxmlVolume(session.doc));
        size_t count = 0;
        ListTextTable table(options.verbose, options.humanReadable);
        // The first pass writes JSON, CSV and DFXML at once, but only measures for text: the
        // column widths are known after the last record, so the rows need a second pass below. The
        // record is one object refilled for each call, so a reference to it must not be kept.
        ForEachListedRecord(*entries, drive, [&](const ListedRecord& record) {
            ++count;
            if (json) json->Write(record);
            if (csv) csv->Write(record);
            if (dfxml && describable) {
                std::vector<ByteRun> runs;
                if (record.IsFile()) {
                    // The record's index is its position in the entry array, not its place in the
                    // list, so it can be used to look the entry up again.
                    runs = ByteRunsOf(source.LayoutRuns((*entries)[record.index]), record.size,
                                      geometry);
                }
                dfxml->Write(DfxmlFileOf(record, std::move(runs)));
            }
            if (options.format == "text") table.Measure(record);
        });
        // Only JSON names these directories, after the records of their drive; the other formats
        // show them through the exit status alone. A status already set by a failed drive is kept.
        for (const UnreadableDirectory& unread : *report.unreadableDirectories) {
            if (json) json->WriteUnreadableDirectory(letter, drive.partition, unread);
            // The list lacks the deleted files of these directories: it is not whole.
            if (status == EXIT_ALL_DONE) status = EXIT_SOME_FAILED;
        }
        // The entries are resolved anew for each drive, so with several partitions index 5 means
        // record 5 of each, and an ENTRY that one of them lacks ends the run.
        if (domain && !AddChosenToDomain(*domain, options.domainFiles, *entries, session))
            return EXIT_USAGE;
        if (count == 0 && !driveFailed) {
            session.Note(DriveTitle(session.doc.driveTable, letter) + " no deleted files found");
        }
        if (options.format == "text" && count > 0) {
            // A table per drive, each under its own heading when there are several.
            ListOutput out(session.out);
            if (severalDrives) {
                // The blank line depends on a table having been printed, not on the drive's
                // position: if the first drive has no records, the second one's heading still
                // starts the output.
                out.Text() += std::string(anyTable ? "\n" : "") + "Drive " +
                              DriveTitle(session.doc.driveTable, letter) + '\n';
            }
            table.WriteHeader(out);
            ForEachListedRecord(*entries, drive,
                                [&](const ListedRecord& record) { table.WriteRow(out, record); });
            anyTable = true;
        }
    }
    if (json) json->Finish();
    if (csv) csv->Finish();
    if (dfxml) dfxml->Finish();
    // The map is written last, when the domain holds the extents of all listed drives. Failing to
    // write it changes only a status that was still clean, so an unusable source stays the
    // reported result.
    if (domain && !WriteDomainMap(options.domainMap, *domain, session)) {
        return status == EXIT_ALL_DONE ? EXIT_SOME_FAILED : status;
    }
    return status;
}
