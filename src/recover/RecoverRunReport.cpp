/*
 * Turns a finished recovery run into a JSON document and puts report text on disk.
 * WriteRecoverReport builds the part about the whole run first, then makes and writes one JSON
 * object per tried file, so the file objects are never all in memory together. WriteReportFile
 * knows nothing of the format: it hands a stream to whatever writer it is given and moves the
 * result into place only if the stream stayed good. The remaining functions choose result words
 * and codes and test report paths, and keep no state between calls.
 */
#include "recover/RecoverRunReport.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "recover/DestinationCheck.h"
#include "recover/RecoverResult.h"
#include "recover/ResultText.h"
#include "scan/EntryChecks.h"
#include "scan/EntryPaths.h"
#include "scan/FoundEntryArray.h"
#include "scan/RatingReason.h"
#include "volume/DriveTable.h"

namespace {

// A hidden name beside `path`, unique to this process.
std::string ReportTemporaryPath(const std::string& path) {
    // "out/run.json" in process 41 gives "out/.run.json.varnel-41.tmp". Staying in the same
    // directory keeps the later rename within one file system, where it can replace the target in
    // one step.
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, nameStart) + "." + path.substr(nameStart) + ".varnel-" +
           std::to_string(getpid()) + ".tmp";
}

// The number a report gives a file: its code with 100 added for a default name and 200 for
// the default extension, as reports have always given it and their readers take it apart.
int ReportedCode(const RecoverResult& result) {
    // Done with both defaults gives 1 + 100 + 200 = 301. Taking it apart works only while the
    // plain codes stay below 100.
    return static_cast<int>(result.code) + (result.defaultName ? 100 : 0) +
           (result.defaultExtension ? 200 : 0);
}

nlohmann::ordered_json FileJson(const RecoveredFile& tried, const std::string& sourcePath,
                                const std::string& destination, const FoundEntryArray& entries) {
    const FoundEntry& entry = entries[tried.file.index];
    const RecoverOutcome& outcome = tried.outcome;
    nlohmann::ordered_json runs = nlohmann::ordered_json::array();
    // Two numbers in braces become a two-element array, so the runs read as [[first, count], ...].
    for (const ClusterRun& run : outcome.clusterRuns) runs.push_back({run.first, run.count});
    nlohmann::ordered_json file;
    file["index"] = tried.file.index;
    file["source"] = sourcePath;
    // Null, not an empty string, when no output file was named; the same holds for "sha256" below.
    file["written"] =
        outcome.writtenName.empty()
            ? nlohmann::ordered_json()
            : nlohmann::ordered_json(JoinedDestination(
                  JoinedDestination(destination, tried.file.directory), outcome.writtenName));
    file["size"] = entry.size;
    file["rating"] = RatingName(entry.rating);
    file["ratingReason"] = RatingReasonText(entries, tried.file.index);
    file["result"] = ResultWord(outcome.code);
    // This code comes from the plan run and not from the engine, so its text is given here and not
    // taken from ResultText.
    file["reason"] = outcome.code == RecoverCode::DirectoryUnusable
                         ? std::string("not recovered: its directory cannot be used")
                         : ResultText(outcome, outcome.endCheck);
    file["code"] = ReportedCode(outcome);
    file["bytesWritten"] = outcome.bytesWritten;
    file["clusterRuns"] = runs;
    file["sha256"] =
        outcome.sha256.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(outcome.sha256);
    nlohmann::ordered_json unreadable = nlohmann::ordered_json::array();
    for (const UnreadableRange& range : outcome.unreadable) {
        unreadable.push_back({{"fileOffset", range.fileOffset},
                              {"bytes", range.bytes},
                              {"sourceSector", range.sourceSector},
                              {"sectors", range.sectors},
                              {"sectorSize", range.sectorSize}});
    }
    file["unreadable"] = unreadable;
    return file;
}

// Names off a disk need not be UTF-8: the report replaces what is not.
std::string Dumped(const nlohmann::ordered_json& json) {
    // The library's default handler throws on a byte sequence that is not UTF-8, which would end
    // the report at the first such name.
    return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// A file of the report stands two levels deep: in the files array of the document.
constexpr std::string_view kFileIndent = "    ";

}  // namespace

std::string ResultWord(RecoverCode code) {
    if (code == RecoverCode::DirectoryUnusable) return "not recovered";
    if (code == RecoverCode::Done) return "recovered";
    // Covers read and write errors, Incomplete, Cancelled and DeviceStopped. Codes that no test
    // here names, such as SpaceAllocated or NameInvalid, fall through to "not recovered".
    if (RecoverLeftPartialFile(code)) return "incomplete";
    if (code == RecoverCode::NameExists) return "skipped";
    if (code == RecoverCode::NotAttempted) return "not attempted";
    if (code == RecoverCode::ContentLost) return "written, content lost";
    return "not recovered";
}

void WriteRecoverReport(std::ostream& out, const RecoverReportHeader& header,
                        const RecoverPlanRun& run, const FoundEntryArray& entries) {
    nlohmann::ordered_json report;
    report["source"] = header.source;
    report["type"] = header.sourceType;
    report["destination"] = header.destination;
    report["options"] = header.options;
    report["cancelled"] = run.Cancelled();
    report["summary"] = {{"recovered", run.summary.recovered},
                         {"incomplete", run.summary.incomplete},
                         {"skipped", run.summary.skipped},
                         {"notRecovered", run.summary.notRecovered},
                         {"notAttempted", run.summary.notAttempted},
                         {"contentLost", run.summary.contentLost},
                         {"bytesWritten", run.summary.bytesWritten},
                         {"withUnreadable", run.summary.withUnreadable},
                         {"unreadableBytes", run.summary.unreadableBytes}};
    report["deviceStopped"] = run.DeviceStopped();
    report["unreadableDirectories"] = nlohmann::ordered_json::array();
    for (const UnreadableDirectory& directory : header.unreadableDirectories) {
        report["unreadableDirectories"].push_back({{"path", directory.path},
                                                   {"sector", directory.sector},
                                                   {"cause", UnreadableCause(directory.error)}});
    }
    // Must stay the last member added: ordered_json prints members in insertion order, and the
    // code below cuts the dumped text at this empty array.
    report["files"] = nlohmann::ordered_json::array();
    const std::string whole = Dumped(report);
    if (run.files.empty()) {
        out << whole << '\n';
        return;
    }
    // The files are the last member: the document up to their "[]", then one file at a time,
    // indented as the whole document dumped at once would have them.
    constexpr std::string_view kEmptyFilesEnd = "[]\n}";
    // Drops the four characters of "[]\n}" and opens the array again. This relies on the dump's
    // indent of 2 and on an empty array being printed as "[]".
    out << std::string_view(whole).substr(0, whole.size() - kEmptyFilesEnd.size()) << "[\n";
    // Worked out once for all entries, before the loop, and not again for each file.
    const std::vector<std::string> paths = AllEntryPaths(entries);
    for (size_t i = 0; i < run.files.size(); ++i) {
        const RecoveredFile& tried = run.files[i];
        const auto index = static_cast<size_t>(tried.file.index);
        const std::string file =
            Dumped(FileJson(tried, index < paths.size() ? paths[index] : std::string(),
                            header.destination, entries));
        out << (i == 0 ? "" : ",\n");
        for (size_t line = 0; line < file.size();) {
            // Takes one line with its newline. On the last line find gives npos, so the minimum
            // falls to size - 1 and end becomes size: "{\n}" is split into 0-2 and 2-3. Line
            // breaks inside names are escaped in JSON, so only layout newlines are met here.
            const size_t end = std::min(file.find('\n', line), file.size() - 1) + 1;
            out << kFileIndent << std::string_view(file).substr(line, end - line);
            line = end;
        }
    }
    // The last object was written without a newline or comma, so both brackets are closed here at
    // the indentation a full dump would give.
    out << "\n  ]\n}\n";
}

bool ReportLiesOnSource(const DriveTable& drives, char letter, const std::string& absolutePath) {
    // A letter with no binding in the table has no source to lie on, so the answer is false.
    const DriveBinding* binding = drives.Find(letter);
    return binding != nullptr && LiesOnSource(absolutePath, *binding);
}

bool IsDfxmlReportPath(const std::string& path) {
    // Only the last extension counts, in either case: "run.XML" is true, "run.xml.txt" is false,
    // and so is a file named just ".xml", which has no extension.
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".xml";
}

bool WriteReportFile(const std::string& path, const std::function<void(std::ostream&)>& write,
                     std::string& error) {
    // Written under a name of its own beside the report and renamed once whole: a report that
    // cannot be written leaves nothing behind, and an older one at the name stays until then.
    const std::string temporary = ReportTemporaryPath(path);
    // O_EXCL makes the call fail if the name already exists, so a file or link already there is
    // not written over. The descriptor serves only to create the file; the stream opens it again
    // by name.
    const int fd =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = "cannot write the report " + path + ": " + std::strerror(errno);
        return false;
    }
    close(fd);
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out) write(out);
    out.close();
    // Tested after close, because buffered bytes may reach the disk only then and a full disk may
    // show up no earlier. A stream that failed to open also ends here, without the writer having
    // been called.
    if (!out) {
        unlink(temporary.c_str());
        error = "cannot write the report " + path;
        return false;
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        // The message is built before unlink, which could change errno.
        error = "cannot write the report " + path + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}
