#pragma once

#include "scan/FoundEntryArray.h"

class CDaoViewDoc;

// What the views show of the document's current volume, whichever twin it is.
struct VolumeResults {
    FoundEntryArray* entries = nullptr;
    int foundCount = 0;
    bool isFat32 = false;
};

// The results of the volume that the document's m_nFatType selects; entries is null when
// that volume does not exist (no drive scanned yet, or m_nFatType is neither 16 nor 32).
VolumeResults CurrentResults(CDaoViewDoc& document);
