/*
 * Turns lists of found entries into recovery plans and checks which files each plan holds, in what
 * order and under which folder and name. Rows from ListRecord or FillScannedList fill a
 * FoundEntryArray, PlanRecovery makes a plan from it, and Outline flattens the plan into strings
 * for a single comparison. The number before each path is the entry's position in the list,
 * counted from 0 with directories included. The naming helpers are also checked on their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/CliEntryList.h"
#include "recover/RecoverPlan.h"

namespace {

// "index directory/name" per planned file, for compact comparisons.
std::vector<std::string> Outline(const RecoverPlan& plan) {
    std::vector<std::string> lines;
    for (const PlannedFile& f : plan.files) {
        lines.push_back(std::to_string(f.index) + " " +
                        (f.directory.empty() ? f.outputName : f.directory + "/" + f.outputName));
    }
    return lines;
}

// ---- Output names --------------------------------------------------------------------------

TEST(RecoverPlan, NumberedNamesGoBeforeTheExtension) {
    // The number goes in at the last dot, so archive.tar.gz splits before .gz. A dot that opens
    // the name, as in .profile, starts no extension.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"REPORT.TXT", "REPORT (2).TXT"},
        {"archive.tar.gz", "archive.tar (2).gz"},
        {"README", "README (2)"},
        {".profile", ".profile (2)"},
    };
    for (const auto& [name, numbered] : cases) EXPECT_EQ(NumberedName(name, 2), numbered);
    EXPECT_EQ(NumberedName("REPORT.TXT", 13), "REPORT (13).TXT");
}

TEST(RecoverPlan, FilesMeetingUnderOneNameAreAllKept) {
    FoundEntryArray list;
    list.Add(ListRecord("drive", 0, KIND_DIR));
    list.Add(ListRecord("REPORT.TXT", 1, KIND_FILE));
    list.Add(ListRecord("REPORT.TXT", 1, KIND_FILE));
    list.Add(ListRecord("?EPORT.TXT", 1, KIND_FILE));
    list.Add(ListRecord("_EPORT.TXT", 1, KIND_FILE));
    list.Add(ListRecord("report.txt", 1, KIND_FILE));  // the same name on a FAT destination
    list.Add(ListRecord("last D", -1, KIND_BLANK));
    const RecoverPlan plan = PlanRecovery(list, {}, true);
    // Names are compared after ? has become _ and without regard to case. Entry 3 takes
    // _EPORT.TXT, so entry 4 gets (2). Entry 5 finds both its plain name and its (2) form taken by
    // entries 1 and 2 and moves on to (3). The blank row yields no file.
    EXPECT_EQ(Outline(plan),
              (std::vector<std::string>{"1 REPORT.TXT", "2 REPORT (2).TXT", "3 _EPORT.TXT",
                                        "4 _EPORT (2).TXT", "5 report (3).txt"}));
}

TEST(RecoverPlan, AFileDoesNotTakeTheNameOfADirectoryBesideIt) {
    FoundEntryArray list;
    list.Add(ListRecord("drive", 0, KIND_DIR));
    // Listed before the directory, yet it is the file that gives way: a directory's name counts as
    // taken even for files that precede it.
    list.Add(ListRecord("DOCS", 1, KIND_FILE));
    list.Add(ListRecord("docs", 1, KIND_DELETED_DIR));
    list.Add(ListRecord("SUB", 2, KIND_DELETED_DIR));
    list.Add(ListRecord("a.txt", 3, KIND_FILE));
    // Back at depth 2 after a row at depth 3, so this file belongs to docs again, beside the SUB
    // directory.
    list.Add(ListRecord("SUB", 2, KIND_FILE));
    EXPECT_EQ(Outline(PlanRecovery(list, {}, true)),
              (std::vector<std::string>{"1 DOCS (2)", "4 docs/SUB/a.txt", "5 docs/SUB (2)"}));
}

TEST(RecoverPlan, AllRebuildsTheTreeFromTheRoot) {
    FoundEntryArray list;
    FillScannedList(list);
    EXPECT_EQ(
        Outline(PlanRecovery(list, {}, true)),
        (std::vector<std::string>{"2 DOCS/Report.txt", "4 DOCS/OLD/_ETTER.TXT", "5 DOCS/Notes.txt",
                                  "6 Top.txt", "9 1234/Lost.txt", "12 5678/SUB/Deep.txt"}));
}

TEST(RecoverPlan, ASelectedDirectoryBringsItsSubtreeUnderItsOwnName) {
    FoundEntryArray list;
    FillScannedList(list);
    // The plan follows the order of the selection, not of the list, so entry 12 comes before entry
    // 6.
    EXPECT_EQ(Outline(PlanRecovery(list, {3, 10, 6}, false)),
              (std::vector<std::string>{"4 OLD/_ETTER.TXT", "12 5678/SUB/Deep.txt", "6 Top.txt"}));
    // A file selected on its own and again inside its directory is recovered once.
    EXPECT_EQ(
        Outline(PlanRecovery(list, {2, 1}, false)),
        (std::vector<std::string>{"2 Report.txt", "4 DOCS/OLD/_ETTER.TXT", "5 DOCS/Notes.txt"}));
}

// Files picked one by one (from the flat view, through a filter) keep their folders, as the
// whole tree would place them; a directory comes under its own parents.
TEST(RecoverPlan, KeptFoldersPlaceEachPickedFileWhereTheWholeTreeWould) {
    FoundEntryArray list;
    FillScannedList(list);
    EXPECT_EQ(
        Outline(PlanRecovery(list, {4, 12, 6}, false, true)),
        (std::vector<std::string>{"4 DOCS/OLD/_ETTER.TXT", "12 5678/SUB/Deep.txt", "6 Top.txt"}));
    // The same selection without the last argument gives OLD/_ETTER.TXT, with no DOCS above it.
    EXPECT_EQ(Outline(PlanRecovery(list, {3}, false, true)),
              (std::vector<std::string>{"4 DOCS/OLD/_ETTER.TXT"}));
}

TEST(RecoverPlan, DirectoryNamesThatCouldLeaveTheDestinationAreReplaced) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"..", "DIR_3"}, {".", "DIR_3"},   {"", "DIR_3"},  {"a/b", "DIR_3"},
        {"?LD", "_LD"},  {"W??T", "W__T"}, {"...", "..."}, {std::string(256, 'x'), "DIR_3"},
    };
    for (const auto& [name, safe] : cases) {
        bool replaced = false;
        EXPECT_EQ(SafeDirectoryName(name, 3, replaced), safe) << name;
        // The flag marks only the fallback to DIR_ plus the entry's index. Turning ? into _ leaves
        // it false.
        EXPECT_EQ(replaced, safe == "DIR_3") << name;
    }

    FoundEntryArray list;
    list.Add(ListRecord("drive", 0, KIND_DIR));
    list.Add(ListRecord("..", 1, KIND_DELETED_DIR));
    list.Add(ListRecord("passwd", 2, KIND_FILE));
    list.Add(ListRecord("?UB", 2, KIND_DELETED_DIR));
    list.Add(ListRecord("x", 3, KIND_FILE));
    const RecoverPlan plan = PlanRecovery(list, {}, true);
    EXPECT_EQ(Outline(plan), (std::vector<std::string>{"2 DIR_1/passwd", "4 DIR_1/_UB/x"}));
    // One note for the two changed names: .. became DIR_1 and is reported, while ?UB became _UB
    // silently.
    ASSERT_EQ(plan.notes.size(), 1u);
    EXPECT_NE(plan.notes[0].find("DIR_1"), std::string::npos);
}

}  // namespace
