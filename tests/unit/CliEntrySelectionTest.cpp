#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/EntrySelection.h"
#include "fixtures/CliEntryList.h"

namespace {

// ---- ENTRY arguments -----------------------------------------------------------------------

struct SelectionCase {
    std::vector<std::string> arguments;
    // Expected result in the order of selection, not sorted: "12,2-2,5-9" must put 12 before 2.
    std::vector<int> indices;
};

class CliResolveEntries : public testing::TestWithParam<SelectionCase> {};

TEST_P(CliResolveEntries, FindsIndicesAndPaths) {
    FoundEntryArray list;
    FillScannedList(list);
    std::vector<int> indices;
    std::string error;
    ASSERT_TRUE(ResolveEntries(list, GetParam().arguments, indices, error)) << error;
    EXPECT_EQ(indices, GetParam().indices);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CliResolveEntries,
    testing::Values(
        SelectionCase{{"2"}, {2}}, SelectionCase{{"/DOCS/Report.txt"}, {2}},
        SelectionCase{{"/DOCS/OLD/?ETTER.TXT", "6"}, {4, 6}}, SelectionCase{{"/DOCS/"}, {1}},
        SelectionCase{{"/5678/SUB"}, {11}}, SelectionCase{{"9", "/1234/Lost.txt", "9"}, {9}},
        // Without the leading '/', in another case, '_' for
        // the lost first character.
        SelectionCase{{"DOCS/Report.txt"}, {2}}, SelectionCase{{"/docs/report.TXT"}, {2}},
        SelectionCase{{"/DOCS/OLD/_ETTER.TXT"}, {4}}, SelectionCase{{"docs/old/_etter.txt"}, {4}},
        // The lost first character stands for any letter typed there, in patterns too.
        SelectionCase{{"/DOCS/OLD/LETTER.TXT"}, {4}}, SelectionCase{{"/DOCS/*/LETTER.*"}, {4}},
        // Ranges skip what is not listed (7 is "last D").
        SelectionCase{{"3-6"}, {3, 4, 5, 6}}, SelectionCase{{"12,2-2,5-9"}, {12, 2, 5, 6, 8, 9}},
        // Shell patterns: '*' stays inside one directory.
        SelectionCase{{"/DOCS/*.txt"}, {2, 5}}, SelectionCase{{"/DOCS/*/*.TXT"}, {4}},
        SelectionCase{{"/*.txt"}, {6}}, SelectionCase{{"/docs/*.TXT"}, {2, 5}},
        SelectionCase{{"/[0-9]*"}, {8, 10}}));

TEST(CliResolveEntries, CaseIsIgnoredOnlyWhenItNamesOnePath) {
    FoundEntryArray list;
    FillScannedList(list);
    // Level 2 at index 3 makes this record a sibling of Report.txt in DOCS, differing from it only
    // by case. Later records move up by one.
    list.InsertAt(3, ListRecord("REPORT.TXT", 2, KIND_FILE, 50, 20));
    std::vector<int> indices;
    std::string error;
    ASSERT_TRUE(ResolveEntries(list, {"/DOCS/REPORT.TXT"}, indices, error)) << error;
    EXPECT_EQ(indices, (std::vector<int>{3}));  // the exact case wins
    indices.clear();
    EXPECT_FALSE(ResolveEntries(list, {"/docs/report.txt"}, indices, error));
    EXPECT_EQ(error,
              "\"/docs/report.txt\" names /DOCS/REPORT.TXT and /DOCS/Report.txt alike; give its "
              "exact case");
}

TEST(CliResolveEntries, APathSharedByTwoRecordsSelectsBoth) {
    FoundEntryArray list;
    FillScannedList(list);
    // The same name in the same directory gives two records one path, so the path cannot tell them
    // apart and both are taken.
    list.InsertAt(3, ListRecord("Report.txt", 2, KIND_FILE, 50, 20));
    std::vector<int> indices;
    std::string error;
    ASSERT_TRUE(ResolveEntries(list, {"/DOCS/Report.txt"}, indices, error)) << error;
    EXPECT_EQ(indices, (std::vector<int>{2, 3}));
}

TEST(CliResolveEntries, NamesOfNoListedRecordAreRefused) {
    FoundEntryArray list;
    FillScannedList(list);
    // The drive record, a sentinel, past the end, a path that is not there, a negative index,
    // ranges with nothing listed or backwards or open, a pattern that matches nothing.
    for (std::string argument : {"0", "7", "14", "99999999999", "/DOCS/Missing.txt", "-1", "7-7",
                                 "20-30", "5-3", "1-", "/DOCS/*.doc"}) {
        // Fresh for each argument, so an error left by an earlier one cannot satisfy the check
        // below.
        std::vector<int> indices;
        std::string error;
        EXPECT_FALSE(ResolveEntries(list, {argument}, indices, error)) << argument;
        EXPECT_FALSE(error.empty());
    }
}

TEST(CliResolveEntries, ANameWithAControlCharacterMatchesAsTheTextListShowsIt) {
    FoundEntryArray list;
    FillScannedList(list);
    list.SetName(list[6], "Evil\x1B.txt");
    std::vector<int> indices;
    std::string error;
    ASSERT_TRUE(ResolveEntries(list, {"/Evil\\x1B.txt"}, indices, error)) << error;
    // Here the raw byte 0x1B is passed, above its four-character escape. The vector is not cleared
    // in between, so {6} also requires that the second call adds no duplicate.
    ASSERT_TRUE(ResolveEntries(list, {"/Evil\x1B.txt"}, indices, error)) << error;
    EXPECT_EQ(indices, (std::vector<int>{6}));
}

}  // namespace
