#pragma once

#include <cstdint>
#include <string>

#include <vector>

#include "scan/FoundEntryArray.h"
#include "scan/ScanSections.h"
#include "scan/UnreadableDirectories.h"
#include "scan/VolumeFields.h"

class Document;

// What the front ends are told of the document's current scan, whichever kind of volume it
// read: they read this, never a volume class.
struct ScanReport {
    FoundEntryArray* entries = nullptr;         // null while there is no volume
    const std::vector<int>* parents = nullptr;  // each record's directory, 0 for the root's
    const std::vector<ScanSection>* sections = nullptr;
    int foundCount = 0;
    uint32_t deletedFileCount = 0;
    std::string fileSystem;  // "FAT12", "FAT16", "FAT32" or "exFAT"
    // Why the drive could not be scanned (it was locked, or its boot sector or FAT unusable);
    // empty when it was scanned. A refused drive has found nothing because nothing was read.
    std::string refusal;
    // The user stopped the scan's walk: what it found so far is there, the rest was not read.
    bool stopped = false;
    // The user stopped the complete scan's search: part of the free space was not read.
    bool searchStopped = false;
    bool complete = false;  // the scan searched the free space (the complete scan)
    // The directories the walk could not read: the deleted files in them are missing.
    const std::vector<UnreadableDirectory>* unreadableDirectories = nullptr;
    bool isFat32 = false;
    bool shortNames = true;  // the kind's entries carry 8.3 names
    uint32_t bytesPerCluster = 0;
};

// The report of the document's current scan; entries is null while there is none (no drive
// scanned yet, or its volume could not be built).
ScanReport ReportScan(Document& document);

// The current volume as `varnel info` describes it.
struct VolumeDescription {
    uint64_t bytes = 0;
    uint64_t freeBytes = 0;
    InfoFields fields;  // the kind's own, then what the scan found
};

VolumeDescription DescribeVolume(Document& document);
