#pragma once

#include <vector>

class FoundEntryArray;

// The parts of a scan's entry list after its drive record, in their order.
enum class SectionKind {
    Walk,             // what the walk found from the root
    LostDirectories,  // after a complete scan: directories found in free space, with what they hold
    Carved,           // after a complete scan's end record: files found by their contents
};

struct ScanSection {
    SectionKind kind;
    int first;  // the section's first record
    int end;    // one past its last
};

// The sections of a finished scan's list. The records that close the parts (the walk's
// "last D", the scan's end record) belong to none; an empty part is left out. The carved files
// follow the end record, in their folder.
std::vector<ScanSection> SectionsOf(const FoundEntryArray& entries);
