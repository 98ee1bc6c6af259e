#include "cli/ScanOptions.h"

#include "cli/Sources.h"

void AddScanOptions(CLI::App& command, ScanOptions& options) {
    command.add_flag("-c,--complete", options.completeScan,
                     "Also search all free clusters for directories no longer reachable from the "
                     "root, such as those a quick format left (reads the whole free space)");
    command.add_flag("--short-names", options.shortNames,
                     "Show the 8.3 names instead of reassembling long file names");
    command.add_flag("--no-name-guess", options.noNameGuess,
                     "Leave a lost first letter as '?' even where the names beside it tell it");
    command
        .add_option("--codepage", options.codePage,
                    "OEM code page of the short names, any name iconv knows")
        ->capture_default_str();
    command
        .add_option("--partition", options.partition,
                    "The FAT partition of a source with a partition table")
        ->check(PartitionNumber());
    AddMapfileOption(command, options.mapfile);
}

void AddMapfileOption(CLI::App& command, std::string& mapfile) {
    command
        .add_option("--mapfile", mapfile,
                    "GNU ddrescue's mapfile of an image source: what it does not mark rescued "
                    "is taken as unreadable and never read (the image holds zeros there)")
        ->type_name("FILE");
}

CLI::Validator PartitionNumber() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            size_t used = 0;
            int number = 0;
            try {
                number = std::stoi(text, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            // An empty result means the value is accepted. Comparing `used` with the length
            // rejects "2x", where stoi stops after one character. Text without a number or too
            // large for int throws and leaves number at 0, so the empty text fails too.
            if (used == text.size() && number >= 1) return "";
            return text + " is not a partition number: they count from 1";
        },
        "NUMBER (1 or more)", "partition number");
}

bool ApplyScanOptions(const ScanOptions& options, CliSession& session) {
    if (!ApplyCodePage(session.doc, options.codePage)) {
        session.Fail("unknown code page: " + options.codePage, EXIT_USAGE);
        return false;
    }
    session.doc.scanRequest.completeScan = options.completeScan;
    session.doc.scanRequest.longNames = !options.shortNames;
    session.mapfile = options.mapfile;
    session.doc.scanRequest.guessNames = !options.noNameGuess;
    return true;
}
