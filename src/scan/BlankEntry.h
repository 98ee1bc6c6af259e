#pragma once

#include "scan/FoundEntry.h"
#include "scan/FoundEntryArray.h"
#include "scan/ScanState.h"

// The blank record every new record is copied from: UNUSED_FIELD and UNUSED_SECTOR mark fields
// that the record's kind does not use.
FoundEntry MakeBlankEntry();

// A directory the complete scan found in free space and nothing points at any more: a deleted
// directory at level 1, named by its first cluster (LostFolderName).
FoundEntry LostDirectoryRecord(FoundEntryArray& entries, const FoundEntry& blank, uint32_t cluster,
                               uint32_t firstSector);

// The first record of every entry list, "drive" at level 0, made from a new blank record.
inline void StoreDriveRecord(ScanState& v) {
    v.blankEntry = MakeBlankEntry();
    v.currentEntry = v.blankEntry;
    v.currentEntry.level = 0;
    v.entries.SetName(v.currentEntry, "drive");
    v.entries.InsertAt(0, v.currentEntry);
    v.foundCount = 0;
}

// The entry list of a volume that could not be opened or read: "drive" and "last Dummy".
inline void StoreEarlyExitRecords(ScanState& v) {
    StoreDriveRecord(v);
    v.entries.SetName(v.currentEntry, "last Dummy");
    v.entries.InsertAt(1, v.currentEntry);
}

// The end record of the scan ("scan2 d", or "scan2 dummy" after a complete scan), at the end
// of the list.
inline void AppendEndRecord(ScanState& v, const char* name) {
    v.currentEntry = v.blankEntry;
    v.currentEntry.level = LEVEL_SCAN_END;
    v.entries.SetName(v.currentEntry, name);
    v.entries.Add(v.currentEntry);
    ++v.foundCount;
}
