/*
 * Checks how paths come out of the flat scan list, where a record's place in the tree follows from
 * its level and its position. The functions that answer for one record (EntryPath, FoundParent)
 * are held against those that work through the whole list at once (AllEntryPaths,
 * AllFoundParents). IsListedRecord is checked for which records count as found files or
 * directories.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/CliEntryList.h"
#include "scan/EntryPaths.h"
#include "scan/FoundEntryArray.h"

namespace {

TEST(EntryPaths, PathsFollowTheAncestorsAndHangLostDirectoriesUnderTheRoot) {
    FoundEntryArray list;
    FillScannedList(list);
    const std::vector<std::pair<int, std::string>> expected = {
        {1, "/DOCS"},
        {2, "/DOCS/Report.txt"},
        {3, "/DOCS/OLD"},
        {4, "/DOCS/OLD/?ETTER.TXT"},
        {5, "/DOCS/Notes.txt"},
        {6, "/Top.txt"},
        {8, "/1234"},
        {9, "/1234/Lost.txt"},
        {10, "/5678"},
        {11, "/5678/SUB"},
        {12, "/5678/SUB/Deep.txt"},
    };
    const std::vector<std::string> all = AllEntryPaths(list);
    for (const auto& [index, path] : expected) {
        EXPECT_EQ(EntryPath(list, index), path) << index;
        EXPECT_EQ(all[static_cast<size_t>(index)], path) << index;
    }
    EXPECT_EQ(all[0], "/");
}

TEST(EntryPaths, OnePassParentsAgreeWithLookingEachParentUp) {
    FoundEntryArray list;
    FillScannedList(list);
    const std::vector<int> parents = AllFoundParents(list);
    ASSERT_EQ(parents.size(), 14u);
    for (int i = 1; i < list.GetSize(); ++i) {
        if (list[i].level < 0) continue;
        EXPECT_EQ(parents[static_cast<size_t>(i)], FoundParent(list, i)) << i;
    }
    EXPECT_EQ(FoundParent(list, 8), 0);  // not "last D"
    EXPECT_EQ(FoundParent(list, 12), 11);
    // Deep.txt (12) lies in SUB (11), which lies in 5678 (10). The chain runs from the outermost
    // ancestor down to the record itself and leaves out the root, 0.
    EXPECT_EQ(AncestorChain(parents, 12), (std::vector<int>{10, 11, 12}));
}

TEST(EntryPaths, OnlyFoundFilesAndDirectoriesAreListed) {
    FoundEntryArray list;
    FillScannedList(list);
    list[5].kind = KIND_LOST;
    std::vector<int> listed;
    // Runs from one before the first index to one past the last, so IsListedRecord has to answer
    // false outside the list too.
    for (int i = -1; i <= list.GetSize(); ++i) {
        if (IsListedRecord(list, i)) listed.push_back(i);
    }
    // Not the drive record (a KIND_DIR once files were found), not the sentinels, not the
    // file the recover command lost.
    EXPECT_EQ(listed, (std::vector<int>{1, 2, 3, 4, 6, 8, 9, 10, 11, 12}));
}

TEST(EntryPaths, TheTwoRecordListOfAnUnreadableDriveHasNoPaths) {
    FoundEntryArray list;
    list.Add(ListRecord("drive", 0, KIND_BLANK));
    list.Add(ListRecord("last Dummy", 0, KIND_BLANK));
    EXPECT_FALSE(IsListedRecord(list, 1));
    // One path per record, the closing dummy included, so the result can be indexed like the list.
    EXPECT_EQ(AllEntryPaths(list).size(), 2u);
    EXPECT_EQ(FoundParent(list, 1), 0);
}

}  // namespace
