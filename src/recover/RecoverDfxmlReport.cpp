/*
 * Joins what a run did with each file it tried (clusters read, digest, unreadable ranges, result)
 * to what the scan knew of it (path, size, times, rating), and writes both as one file record
 * inside a single volume. The join is by index, so `entries` must still be in the order the run's
 * indices refer to.
 */
#include "recover/RecoverDfxmlReport.h"

#include "scan/EntryChecks.h"
#include "scan/EntryPaths.h"
#include "scan/FirstCharSource.h"
#include "scan/FoundEntryArray.h"
#include "scan/RatingReason.h"
#include "scan/RecordTimes.h"

void WriteRecoverDfxml(std::ostream& out, const RecoverReportHeader& header,
                       const DfxmlVolume& volume, const ClusterGeometry& geometry,
                       const RecoverPlanRun& run, const FoundEntryArray& entries) {
    DfxmlWriter writer(out, header.source, header.commandLine);
    writer.BeginVolume(volume);
    const std::vector<std::string> paths = AllEntryPaths(entries);
    for (const RecoveredFile& tried : run.files) {
        const int index = tried.file.index;
        const FoundEntry& entry = entries[index];
        DfxmlFile file;
        file.index = index;
        const std::string& path = paths[static_cast<size_t>(index)];
        // Drops one leading slash: "/DCIM/A.JPG" becomes "DCIM/A.JPG".
        file.path = path.starts_with('/') ? path.substr(1) : path;
        file.size = entry.size;
        file.modified = EntryModified(entry);
        file.created = EntryCreated(entry);
        file.accessed = EntryAccessed(entry);
        // The size is the one the scan found; a file cut short holds fewer bytes.
        file.runs = ByteRunsOf(tried.outcome.clusterRuns, entry.size, geometry);
        // Empty when the run was told not to hash.
        file.sha256 = tried.outcome.sha256;
        file.rating = RatingName(entry.rating);
        file.ratingReason = RatingReasonText(entries, index);
        file.firstCharFrom = FirstCharSourceText(entry.firstCharFrom);
        file.startCluster = entry.startCluster;
        file.result = ResultWord(tried.outcome.code);
        file.unreadable = tried.outcome.unreadable;
        writer.Write(file);
    }
    writer.Finish();
}
