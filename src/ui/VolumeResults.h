#pragma once

#include "scan/FoundEntryArray.h"

class CDaoViewDoc;

// What the views show of the document's current volume, whichever twin it is.
struct VolumeResults {
    FoundEntryArray* entries = nullptr;
    int foundCount = 0;
    bool isFat32 = false;
};

// The results of the document's current volume; entries is null while there is none (no drive
// scanned yet, or its volume could not be built).
VolumeResults CurrentResults(CDaoViewDoc& document);
