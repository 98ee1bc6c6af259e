/*
 * Turns a listed record into the DFXML description of a file or directory, copying its fields and
 * taking over the byte runs the caller worked out.
 */
#include "cli/ListDfxml.h"

#include <utility>

#include "cli/ListFormats.h"
#include "scan/EntryChecks.h"
#include "scan/FoundEntry.h"

DfxmlFile DfxmlFileOf(const ListedRecord& record, std::vector<ByteRun> runs) {
    DfxmlFile file;
    file.index = record.index;
    // DFXML names a file from the root without the leading separator, as fiwalk does.
    file.path = record.path.starts_with('/') ? record.path.substr(1) : record.path;
    file.directory = !record.IsFile();
    // A deleted directory is thus a directory that is not allocated, and a file is never marked
    // allocated.
    file.allocated = record.kind == KIND_DIR;
    if (record.IsFile()) {
        file.size = record.size;
        file.rating = RatingName(record.rating);
        file.ratingReason = record.reason;
    }
    file.modified = record.modified;
    file.created = record.created;
    file.accessed = record.accessed;
    file.runs = std::move(runs);
    file.startCluster = record.startCluster;
    file.firstCharFrom = record.firstCharFrom;
    return file;
}
