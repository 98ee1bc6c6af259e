/*
 * Splits the flat entry list into sections by finding its two end records and taking the ranges
 * between them.
 */
#include "scan/ScanSections.h"

#include "scan/FoundEntryArray.h"

namespace {

// The first record from `from` on whose level is `level`, else the end of the list.
int FindLevel(const FoundEntryArray& entries, int from, int level) {
    int i = from;
    while (i < entries.GetSize() && entries[i].level != level) ++i;
    return i;
}

}  // namespace

std::vector<ScanSection> SectionsOf(const FoundEntryArray& entries) {
    std::vector<ScanSection> sections;
    const int walkEnd = FindLevel(entries, 1, LEVEL_WALK_END);
    const int scanEnd = FindLevel(entries, 1, LEVEL_SCAN_END);
    // A missing end record is reported as the list's size, so the walk then runs to whatever comes
    // first.
    const int walkStop = walkEnd < scanEnd ? walkEnd : scanEnd;
    if (walkStop > 1) sections.push_back({SectionKind::Walk, 1, walkStop});
    // Also false when the walk's end record is missing.
    if (walkEnd + 1 < scanEnd)
        sections.push_back({SectionKind::LostDirectories, walkEnd + 1, scanEnd});
    if (scanEnd + 1 < entries.GetSize())
        sections.push_back({SectionKind::Carved, scanEnd + 1, entries.GetSize()});
    return sections;
}
