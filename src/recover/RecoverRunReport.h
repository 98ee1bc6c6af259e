#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "recover/PlanRun.h"
#include "scan/UnreadableDirectories.h"

class DriveTable;
class FoundEntryArray;

// What the report says about the run as a whole: where from, where to, with which options.
struct RecoverReportHeader {
    std::string source;
    std::string sourceType;  // the scanned volume's kind: "FAT12", ..., "exFAT"
    std::string destination;
    nlohmann::ordered_json options;
    std::string commandLine;  // how the run was asked for, as a DFXML report names it
    // The directories the scan could not read: the files in them were not there to choose.
    std::vector<UnreadableDirectory> unreadableDirectories;
};

// The report of a recovery run that both front ends offer (`varnel recover --report FILE`,
// the window's result dialog): the header, the summary, and per file its source path, the
// written path, size, rating with its reason, result with its reason, the cluster runs read,
// the SHA-256 of the bytes written and the byte ranges that could not be read (with their
// sectors on the source). One JSON document, written file by file: a run of a
// million files never holds it whole.
void WriteRecoverReport(std::ostream& out, const RecoverReportHeader& header,
                        const RecoverPlanRun& run, const FoundEntryArray& entries);

// Writes a report to `path` (replaced when it exists, as a report file asked for is) through
// `write`; false with `error` set when it cannot be written whole, and then nothing is left
// at `path` that was not there before.
bool WriteReportFile(const std::string& path, const std::function<void(std::ostream&)>& write,
                     std::string& error);

// Whether a report file named `path` is asked for as DFXML: its name ends in ".xml" (any
// case). Every other name is a JSON report.
bool IsDfxmlReportPath(const std::string& path);

// Whether a report at `absolutePath` would lie on the source of drive `letter`, where writing
// it could overwrite what is being recovered.
bool ReportLiesOnSource(const DriveTable& drives, char letter, const std::string& absolutePath);

// The short word for a result code: "recovered", "incomplete", "skipped", "not recovered",
// "not attempted".
std::string ResultWord(RecoverCode code);
