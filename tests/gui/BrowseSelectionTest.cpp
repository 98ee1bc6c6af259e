#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ui/BrowseSelection.h"

namespace {

TEST(BrowseSelection, StartsAtTheRootOutsideTheFlatView) {
    const BrowseSelection selection;
    EXPECT_EQ(selection.Directory(), 0);
    EXPECT_FALSE(selection.Flat());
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

}  // namespace
