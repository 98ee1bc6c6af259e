#pragma once

#include <QString>

#include "scan/FoundEntryArray.h"

class Document;

// What the views show of the document's current volume, whichever twin it is.
struct VolumeResults {
    FoundEntryArray* entries = nullptr;
    int foundCount = 0;
    bool isFat32 = false;
    QString fileSystem;  // "FAT12", "FAT16", "FAT32" or "exFAT"; empty when refused
    // Why the drive could not be scanned (it was locked, or its boot sector or FAT unusable);
    // empty when it was scanned. A refused drive has found nothing because nothing was read.
    QString refusal;
    // The user stopped the scan's walk: what it found so far is shown, the rest was not read.
    bool stopped = false;
};

// The results of the document's current volume; entries is null while there is none (no drive
// scanned yet, or its volume could not be built).
VolumeResults CurrentResults(Document& document);
