/*
 * Copies the scan report into the views' form: strings become QStrings, while entries, parents and
 * sections stay pointers to the report's own data.
 */
#include "ui/VolumeResults.h"

#include "app/ScanReport.h"

VolumeResults CurrentResults(Document& document) {
    const ScanReport report = ReportScan(document);
    if (report.entries == nullptr) return {};
    VolumeResults results{report.entries,
                          report.parents,
                          report.sections,
                          report.foundCount,
                          report.isFat32,
                          {},
                          QString::fromStdString(report.refusal),
                          report.stopped};
    // A refused drive keeps its file system name empty.
    if (results.refusal.isEmpty()) results.fileSystem = QString::fromStdString(report.fileSystem);
    return results;
}
