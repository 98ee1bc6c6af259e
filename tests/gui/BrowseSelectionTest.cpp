#include <gtest/gtest.h>

#include <QSignalSpy>
#include <string>
#include <vector>

#include "ui/BrowseSelection.h"

namespace {

TEST(BrowseSelection, StartsAtTheRootOutsideTheFlatView) {
    const BrowseSelection selection;
    EXPECT_EQ(selection.Directory(), 0);
    EXPECT_FALSE(selection.Flat());
    EXPECT_FALSE(selection.DirectoryShown());
}

// The list lists anew on each request, so a repeated one must reach it too.
TEST(BrowseSelection, EveryRequestIsAnnouncedAlsoForWhatIsBrowsedAlready) {
    BrowseSelection selection;
    QSignalSpy changed(&selection, &BrowseSelection::changed);
    selection.ShowDirectory(0);
    selection.ShowDirectory(4);
    selection.ShowDirectory(4);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(selection.Directory(), 4);
}

TEST(BrowseSelection, TheFlatViewKeepsTheDirectoryToGoBackTo) {
    BrowseSelection selection;
    selection.ShowDirectory(7);
    QSignalSpy changed(&selection, &BrowseSelection::changed);
    selection.SetFlat(true);
    EXPECT_TRUE(selection.Flat());
    EXPECT_EQ(selection.Directory(), 7);
    selection.SetFlat(false);
    EXPECT_FALSE(selection.Flat());
    EXPECT_EQ(selection.Directory(), 7);
    selection.SetFlat(true);
    selection.ShowDirectory(3);  // a directory chosen leaves the flat view
    EXPECT_FALSE(selection.Flat());
    EXPECT_EQ(selection.Directory(), 3);
    EXPECT_EQ(changed.count(), 4);
}

// The tree learns of a directory opened from the list after the list was told to list it.
TEST(BrowseSelection, ADirectoryOpenedFromTheListIsAnnouncedAsOpenedAfterTheChange) {
    BrowseSelection selection;
    selection.SetFlat(true);
    std::vector<std::string> heard;
    QObject::connect(&selection, &BrowseSelection::changed,
                     [&] { heard.push_back("changed " + std::to_string(selection.Directory())); });
    QObject::connect(&selection, &BrowseSelection::directoryOpened,
                     [&](int index) { heard.push_back("opened " + std::to_string(index)); });
    selection.OpenDirectory(5);
    selection.ShowDirectory(6);
    EXPECT_EQ(heard, (std::vector<std::string>{"changed 5", "opened 5", "changed 6"}));
    EXPECT_FALSE(selection.Flat());
}

// Only a directory below the root counts as shown, until the next drive command.
TEST(BrowseSelection, ADirectoryBelowTheRootIsShownUntilItIsForgotten) {
    BrowseSelection selection;
    selection.ShowDirectory(0);
    selection.SetFlat(true);
    EXPECT_FALSE(selection.DirectoryShown());
    selection.ShowDirectory(2);
    EXPECT_TRUE(selection.DirectoryShown());
    selection.ShowDirectory(0);
    EXPECT_TRUE(selection.DirectoryShown());
    selection.ForgetShownDirectory();
    EXPECT_FALSE(selection.DirectoryShown());
    selection.OpenDirectory(3);
    EXPECT_TRUE(selection.DirectoryShown());
}

}  // namespace
