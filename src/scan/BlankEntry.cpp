/*
 * Makes the blank record and, by copying it and filling in what is known, the record of a
 * directory that no entry names.
 */
#include "scan/BlankEntry.h"

#include <string>

#include "scan/LostFolderName.h"
#include "volume/DiskLayout.h"

FoundEntry MakeBlankEntry() {
    FoundEntry blank{};
    blank.startCluster = 0;
    blank.firstSector = UNUSED_SECTOR;
    blank.size = UNUSED_FIELD;
    blank.kind = KIND_BLANK;
    blank.dirFirstSector = UNUSED_FIELD;
    blank.dirStartCluster = UNUSED_FIELD;
    return blank;
}

FoundEntry LostDirectoryRecord(FoundEntryArray& entries, const FoundEntry& blank, uint32_t cluster,
                               uint32_t firstSector) {
    // Fields not set below, such as the size and the parent directory's position, keep their
    // unused marks.
    FoundEntry r = blank;
    entries.SetName(r, LostFolderName(cluster));
    r.level = 1;
    r.kind = KIND_DELETED_DIR;
    r.attributes = ATTR_DIRECTORY;
    r.startCluster = cluster;
    r.firstSector = firstSector;
    return r;
}
