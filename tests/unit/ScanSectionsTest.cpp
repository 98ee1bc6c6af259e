/*
 * Builds entry lists by hand and checks how SectionsOf divides them into a walk, lost directories
 * and carved files. Spans reduces its result to kind and bounds, so a whole list of sections
 * compares in one EXPECT_EQ. Bounds are half-open indexes into the list, where index 0 is the
 * drive record and belongs to no section.
 */
#include <gtest/gtest.h>

#include <vector>

#include "fixtures/CliEntryList.h"
#include "scan/FoundEntryArray.h"
#include "scan/ScanSections.h"

namespace {

struct Span {
    SectionKind kind;
    int first;
    int end;
    // EXPECT_EQ on two vectors of Span needs this; the order of the sections counts too.
    bool operator==(const Span&) const = default;
};

std::vector<Span> Spans(const FoundEntryArray& list) {
    std::vector<Span> spans;
    for (const ScanSection& s : SectionsOf(list)) spans.push_back({s.kind, s.first, s.end});
    return spans;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Span; a
// failure then reads "walk 1..7" instead of raw bytes.
void PrintTo(const Span& s, std::ostream* os) {
    const char* kind = s.kind == SectionKind::Walk              ? "walk "
                       : s.kind == SectionKind::LostDirectories ? "lost "
                                                                : "carved ";
    *os << kind << s.first << ".." << s.end;
}

TEST(ScanSections, TheWalkThenTheLostDirectoriesWithoutTheirClosingRecords) {
    FoundEntryArray list;
    // "last D" at 7 and "scan2 dummy" at 13 close the parts; they and the drive record (0)
    // fall outside both.
    FillScannedList(list);
    EXPECT_EQ(Spans(list), (std::vector<Span>{{SectionKind::Walk, 1, 7},
                                              {SectionKind::LostDirectories, 8, 13}}));
}

TEST(ScanSections, ListsWithoutAPartLeaveItOut) {
    struct Case {
        const char* name;
        // Level -1 closes the walk and -2 the lost directories. In {-1, 1, 2, -2} the closing
        // records land at 1 and 4, which leaves 2..4 for the lost directories.
        std::vector<int> levels;  // after the drive record
        std::vector<Span> sections;
    };
    const std::vector<Case> cases = {
        {"standard scan", {1, 2, -1, -2}, {{SectionKind::Walk, 1, 3}}},
        {"nothing found", {-1, -2}, {}},
        {"the root unreadable: no walk end", {-2}, {}},
        {"a drive that holds nothing", {0}, {{SectionKind::Walk, 1, 2}}},
        {"lost directories only", {-1, 1, 2, -2}, {{SectionKind::LostDirectories, 2, 4}}},
        {"files found by their contents after the end record",
         {1, -1, -2, 1, 2, 3},
         {{SectionKind::Walk, 1, 2}, {SectionKind::Carved, 4, 7}}},
        {"only files found by their contents", {-1, -2, 1, 2, 3}, {{SectionKind::Carved, 3, 6}}},
    };
    for (const Case& c : cases) {
        FoundEntryArray list;
        list.Add(ListRecord("drive", 0, KIND_DIR));
        for (const int level : c.levels)
            list.Add(ListRecord("x", level, level < 0 ? KIND_BLANK : KIND_DIR));
        EXPECT_EQ(Spans(list), c.sections) << c.name;
    }
}

}  // namespace
