#pragma once

#include "scan/FoundEntry.h"

// The blank record every new record is copied from: UNUSED_FIELD and UNUSED_SECTOR mark fields
// that the record's kind does not use.
FoundEntry MakeBlankEntry();

// The entry list of a volume that could not be opened or read: "drive" and "last Dummy".
template <class Volume>
void StoreEarlyExitRecords(Volume& v) {
    v.blankEntry = MakeBlankEntry();
    v.currentEntry = v.blankEntry;
    v.currentEntry.level = 0;
    v.entries.SetName(v.currentEntry, "drive");
    v.entries.InsertAt(0, v.currentEntry);
    v.foundCount = 0;
    v.entries.SetName(v.currentEntry, "last Dummy");
    v.entries.InsertAt(1, v.currentEntry);
}
