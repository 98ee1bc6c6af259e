#pragma once

#include <QString>

#include <vector>

#include "scan/FoundEntryArray.h"
#include "scan/ScanSections.h"

class Document;

// What the views show of the document's scan report, in the window's own strings.
struct VolumeResults {
    FoundEntryArray* entries = nullptr;
    const std::vector<int>* parents = nullptr;  // each record's directory, 0 for the root's
    const std::vector<ScanSection>* sections = nullptr;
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
