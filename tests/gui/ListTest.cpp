#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTest>
#include <QToolBar>
#include <filesystem>
#include <fstream>

#include "FrameFixture.h"
#include "fixtures/CameraCards.h"
#include "fixtures/ToolProcess.h"
#include "scan/EntryChecks.h"
#include "scan/RatingReason.h"
#include "ui/CommandIds.h"
#include "ui/DirectoryTree.h"
#include "ui/FileList.h"
#include "ui/RatingWord.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

// The demo drive with a few more deleted files of other kinds in the root.
class FileListTest : public FrameFixture {
  protected:
    void SetUp() override {
        drive = BindDemo(FatType::Fat16);
        OpenFrame();
        Scan(drive);
    }
    FileList& List() { return *frame->listView; }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (int row = 0; row < List().topLevelItemCount(); ++row) {
            const QTreeWidgetItem* item = List().topLevelItem(row);
            if (!item->isHidden()) names.push_back(item->text(0).toStdString());
        }
        return names;
    }
    char drive = 0;
};

TEST_F(FileListTest, EveryColumnSortsBothWays) {
    frame->Action(ID_FLAT_VIEW)->trigger();
    QHeaderView& header = *List().header();
    EXPECT_TRUE(header.sectionsClickable());
    List().sortByColumn(FileList::COLUMN_SIZE, Qt::AscendingOrder);
    EXPECT_THAT(Names(), ElementsAre("Draft.txt", "Gone away.txt", "Report 2024.txt", "Beach.jpg"));
    List().sortByColumn(FileList::COLUMN_SIZE, Qt::DescendingOrder);
    EXPECT_THAT(Names(), ElementsAre("Beach.jpg", "Report 2024.txt", "Gone away.txt", "Draft.txt"));
    List().sortByColumn(FileList::COLUMN_NAME, Qt::AscendingOrder);
    EXPECT_THAT(Names(), ElementsAre("Beach.jpg", "Draft.txt", "Gone away.txt", "Report 2024.txt"));
    List().sortByColumn(FileList::COLUMN_PATH, Qt::DescendingOrder);
    EXPECT_THAT(Names(), ElementsAre("Beach.jpg", "Gone away.txt", "Report 2024.txt", "Draft.txt"));
    for (int column = 0; column < FileList::COLUMN_COUNT; ++column) {
        List().sortByColumn(column, Qt::AscendingOrder);
        EXPECT_EQ(Names().size(), 4u) << column;
    }
}

TEST_F(FileListTest, TheFlatViewListsEveryDeletedFileWithItsPath) {
    frame->Action(ID_FLAT_VIEW)->trigger();
    EXPECT_FALSE(List().isColumnHidden(FileList::COLUMN_PATH));
    std::vector<std::string> paths;
    for (int row = 0; row < List().topLevelItemCount(); ++row)
        paths.push_back(List().topLevelItem(row)->text(FileList::COLUMN_PATH).toStdString());
    EXPECT_THAT(paths, ElementsAre("/Gone away.txt", "/Docs/Report 2024.txt", "/Docs/Old/Draft.txt",
                                   "/Photos/Beach.jpg"));
    frame->resize(1000, 420);
    SaveScreenshot(*frame, QStringLiteral("main-window-flat-view"));
    // A directory chosen in the tree leaves the flat view.
    frame->treeView->setCurrentItem(TreeItem("Docs"));
    EXPECT_FALSE(frame->Action(ID_FLAT_VIEW)->isChecked());
    EXPECT_TRUE(List().isColumnHidden(FileList::COLUMN_PATH));
    EXPECT_THAT(Names(), ElementsAre("Report 2024.txt", "Old"));
}

// A new scan keeps the flat view while the tree had no item chosen; once it had, the new tree
// drops that item and the flat view goes with it.
TEST_F(FileListTest, TheFlatViewOutlastsANewScanUntilTheTreeHadAnItemChosen) {
    QAction& flat = *frame->Action(ID_FLAT_VIEW);
    flat.trigger();
    Scan(drive);
    EXPECT_TRUE(flat.isChecked());
    EXPECT_FALSE(List().isColumnHidden(FileList::COLUMN_PATH));
    EXPECT_EQ(Names().size(), 4u);

    frame->treeView->setCurrentItem(TreeItem("Docs"));
    flat.trigger();
    ASSERT_TRUE(flat.isChecked());
    Scan(drive);
    EXPECT_FALSE(flat.isChecked());
    EXPECT_TRUE(List().isColumnHidden(FileList::COLUMN_PATH));
    EXPECT_THAT(Names(), ElementsAre("Gone away.txt", "Docs", "Photos"));
}

// Right after a scan the list shows the root already, so the drive's item changes nothing, not
// even the flat view; after a directory was shown it lists the root again.
TEST_F(FileListTest, TheDrivesItemListsTheRootOnlyOnceADirectoryWasShown) {
    QAction& flat = *frame->Action(ID_FLAT_VIEW);
    QTreeWidgetItem* root = frame->treeView->topLevelItem(0);
    flat.trigger();
    frame->treeView->setCurrentItem(root);
    EXPECT_TRUE(flat.isChecked());
    EXPECT_EQ(Names().size(), 4u);

    frame->treeView->setCurrentItem(TreeItem("Docs"));
    EXPECT_THAT(Names(), ElementsAre("Report 2024.txt", "Old"));
    flat.trigger();
    frame->treeView->setCurrentItem(root);
    EXPECT_FALSE(flat.isChecked());
    EXPECT_THAT(Names(), ElementsAre("Gone away.txt", "Docs", "Photos"));
}

// Leaving the flat view goes back to the directory opened last, here from the list; while a
// name is searched, the list holds the whole drive's matches, and the directory comes back
// once the search is cleared.
TEST_F(FileListTest, LeavingTheFlatViewShowsTheDirectoryOpenedBefore) {
    QTreeWidgetItem* docs = ListRow("Docs");
    ASSERT_NE(docs, nullptr);
    QTest::mouseDClick(List().viewport(), Qt::LeftButton, {}, List().visualItemRect(docs).center());
    ASSERT_THAT(Names(), ElementsAre("Report 2024.txt", "Old"));
    QAction& flat = *frame->Action(ID_FLAT_VIEW);
    flat.trigger();
    frame->filterEdit->setText(QStringLiteral("*.txt"));
    EXPECT_THAT(Names(), ElementsAre("Gone away.txt", "Report 2024.txt", "Draft.txt"));
    flat.trigger();
    EXPECT_THAT(Names(), ElementsAre("Gone away.txt", "Report 2024.txt", "Draft.txt"));
    EXPECT_EQ(frame->treeView->currentItem(), TreeItem("Docs"));
    frame->filterEdit->clear();
    EXPECT_THAT(Names(), ElementsAre("Report 2024.txt", "Old"));
}

// A name typed in the folder view searches the whole drive, with each file's path shown.
TEST_F(FileListTest, TheNameFilterSearchesTheWholeDriveFromTheFolderView) {
    frame->treeView->setCurrentItem(TreeItem("Photos"));
    ASSERT_THAT(Names(), ElementsAre("Beach.jpg"));
    frame->filterEdit->setText(QStringLiteral("draft"));
    EXPECT_THAT(Names(), ElementsAre("Draft.txt"));
    EXPECT_FALSE(List().isColumnHidden(FileList::COLUMN_PATH));
    EXPECT_EQ(ListRow("Draft.txt")->text(FileList::COLUMN_PATH).toStdString(),
              "/Docs/Old/Draft.txt");
    frame->filterEdit->setText(QStringLiteral("nothing like it"));
    EXPECT_EQ(List().EmptyText().toStdString(),
              "No files named \u201cnothing like it\u201d on this drive.");
}

// The type narrows the files of a folder and leaves its folders; a folder with none of that
// type says so, and where the others are.
TEST_F(FileListTest, TheTypeFilterKeepsFoldersAndSaysWhyAListIsEmpty) {
    frame->treeView->setCurrentItem(TreeItem("Docs"));
    frame->typeFilter->setCurrentIndex(static_cast<int>(FileFamily::Pictures));
    EXPECT_THAT(Names(), ElementsAre("Old"));
    frame->treeView->setCurrentItem(TreeItem("Old"));
    EXPECT_THAT(Names(), IsEmpty());
    EXPECT_EQ(List().EmptyText().toStdString(),
              "No pictures in Old; 1 elsewhere: <a href=\"all\">show all</a>");
    List().onShowAll();
    EXPECT_THAT(Names(), ElementsAre("Beach.jpg"));
    EXPECT_TRUE(List().EmptyText().isEmpty());
    frame->typeFilter->setCurrentIndex(static_cast<int>(FileFamily::Audio));
    EXPECT_EQ(List().EmptyText().toStdString(), "No audio on this drive.");
}

// The whole window as it opens on a 1400x900 screen, in both views, for a look by eye.
TEST_F(FileListTest, ScreenshotsAt1400x900) {
    frame->resize(1400, 900);
    Scan(drive);  // the tree pane fits its drive line to the window it is in
    EXPECT_GE(frame->splitter->sizes().front(), frame->treeView->WholeWidth());
    frame->treeView->setCurrentItem(TreeItem("Docs"));
    SaveScreenshot(*frame, QStringLiteral("main-window-1400x900"));
    frame->Action(ID_FLAT_VIEW)->trigger();
    frame->Action(ID_PREVIEW)->trigger();
    List().setCurrentItem(ListRow("Report 2024.txt"));
    SaveScreenshot(*frame, QStringLiteral("main-window-flat-1400x900"));
}

TEST_F(FileListTest, SizesDatesTypesAndTooltips) {
    const QTreeWidgetItem* row = ListRow("Gone away.txt");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(FileList::COLUMN_SIZE).toStdString(), "2.9 KiB");
    EXPECT_EQ(row->toolTip(FileList::COLUMN_SIZE).toStdString(), "3,000 bytes");
    EXPECT_EQ(row->toolTip(FileList::COLUMN_NAME).toStdString(), "Gone away.txt");
    EXPECT_FALSE(row->text(FileList::COLUMN_MODIFIED).isEmpty());
    EXPECT_EQ(row->toolTip(FileList::COLUMN_TYPE).toStdString(), "text/plain");
    // The rating is a coloured word before the path, its reason in the tooltip; the start
    // cluster waits in the header's menu.
    EXPECT_EQ(row->text(FileList::COLUMN_RATING).toStdString(), "Good");
    EXPECT_EQ(row->foreground(FileList::COLUMN_RATING).color(), RatingWordColour(RatingWord::Good));
    EXPECT_EQ(row->toolTip(FileList::COLUMN_RATING).toStdString(), "good: all clusters free");
    EXPECT_EQ(List().headerItem()->text(1).toStdString(), "Rating");
    EXPECT_TRUE(List().isColumnHidden(FileList::COLUMN_CLUSTER));
    // A folder tells live from deleted, and what lies below it.
    const QTreeWidgetItem* docs = ListRow("Docs");
    EXPECT_EQ(docs->text(FileList::COLUMN_TYPE).toStdString(), "Folder, 2 deleted files");
    EXPECT_EQ(docs->data(FileList::COLUMN_SIZE, FileList::SORT_ROLE).toULongLong(),
              DemoFileBytes("Report 2024.txt").size() + DemoFileBytes("Draft.txt").size());
    EXPECT_EQ(ListRow("Photos")->text(FileList::COLUMN_TYPE).toStdString(),
              "Deleted folder, 1 deleted file");
    EXPECT_FALSE(ListRow("Photos")->text(FileList::COLUMN_MODIFIED).isEmpty());
}

TEST_F(FileListTest, TheFilterNarrowsByNamePatternAndByKind) {
    frame->Action(ID_FLAT_VIEW)->trigger();
    frame->filterEdit->setText(QStringLiteral("*.JPG"));
    EXPECT_THAT(Names(), ElementsAre("Beach.jpg"));
    frame->filterEdit->setText(QStringLiteral("a"));  // a part of the name
    EXPECT_THAT(Names(), ElementsAre("Gone away.txt", "Draft.txt", "Beach.jpg"));
    frame->filterEdit->clear();
    frame->typeFilter->setCurrentIndex(static_cast<int>(FileFamily::Pictures));
    EXPECT_THAT(Names(), ElementsAre("Beach.jpg"));
    frame->typeFilter->setCurrentIndex(static_cast<int>(FileFamily::Documents));
    EXPECT_THAT(Names(), ElementsAre("Gone away.txt", "Report 2024.txt", "Draft.txt"));
    frame->typeFilter->setCurrentIndex(static_cast<int>(FileFamily::Audio));
    EXPECT_THAT(Names(), IsEmpty());
    // Select all takes the rows shown only.
    frame->typeFilter->setCurrentIndex(static_cast<int>(FileFamily::Pictures));
    List().OnSelectAll();
    EXPECT_EQ(List().SelectedEntries().size(), 1u);
    frame->typeFilter->setCurrentIndex(static_cast<int>(FileFamily::Any));
    EXPECT_EQ(List().SelectedEntries().size(), 1u);
}

// A camera card whose deleted photos kept '?' for their first letter (two letters fit, or
// the name is taken): the letter the user types finds them.
class LostLetterFilter : public FrameFixture {
  protected:
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (int row = 0; row < frame->listView->topLevelItemCount(); ++row) {
            const QTreeWidgetItem* item = frame->listView->topLevelItem(row);
            if (!item->isHidden()) names.push_back(item->text(0).toStdString());
        }
        return names;
    }
};

TEST_F(LostLetterFilter, TheFilterTakesTheQuestionMarkForAnyLetter) {
    const std::string path = dir / "camera.img";
    MakeFatCameraCard(path, FatType::Fat32);
    std::string error;
    const std::vector<char> letters = doc->driveTable.BindSource(path, 0, error);
    ASSERT_EQ(letters.size(), 1u) << error;
    OpenFrame();
    Scan(letters.front());
    frame->Action(ID_FLAT_VIEW)->trigger();
    frame->filterEdit->setText(QStringLiteral("IMG_0007"));
    EXPECT_THAT(Names(), ElementsAre("?MG_0007.JPG"));
    frame->filterEdit->setText(QStringLiteral("cmg_0003"));
    EXPECT_THAT(Names(), ElementsAre("?MG_0003.JPG"));
    frame->filterEdit->setText(QStringLiteral("IMG_000?.JPG"));
    EXPECT_THAT(Names(), UnorderedElementsAre("?MG_0003.JPG", "?MG_0007.JPG"));
    frame->filterEdit->setText(QStringLiteral("IMG_0008"));
    EXPECT_THAT(Names(), IsEmpty());
}

TEST_F(FileListTest, TheContextMenuRecoversPreviewsCopiesAndSelects) {
    std::vector<std::string> texts;
    {
        const auto menu = List().ContextMenu();
        for (const QAction* action : menu->actions())
            texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        EXPECT_FALSE(menu->actions()[0]->isEnabled());  // nothing selected yet
    }
    EXPECT_THAT(texts, ElementsAre("&Recover...", "&Preview", "&Copy path", "-", "Select &all"));
    ListRow("Gone away.txt")->setSelected(true);
    List().setCurrentItem(ListRow("Gone away.txt"));
    const auto menu = List().ContextMenu();
    menu->actions()[2]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "/Gone away.txt");
    int previewed = -1;
    List().onPreview = [&previewed](int index) { previewed = index; };
    menu->actions()[1]->trigger();
    EXPECT_EQ(previewed, List().CurrentEntry());
}

}  // namespace

namespace {

// The keys a keyboard user needs: Ctrl+F to the name filter, Esc out of the search, Enter into
// the current folder, Tab onto the drive buttons.
TEST_F(FileListTest, CtrlFSearchesEscEndsTheSearchAndEnterOpensAFolder) {
    QApplication::setActiveWindow(frame.get());
    List().setFocus();
    QTest::keyClick(&List(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(frame->filterEdit->hasFocus());
    QTest::keyClicks(frame->filterEdit, QStringLiteral("draft"));
    EXPECT_THAT(Names(), ElementsAre("Draft.txt"));
    QTest::keyClick(frame->filterEdit, Qt::Key_Escape);
    EXPECT_TRUE(frame->filterEdit->text().isEmpty());
    EXPECT_THAT(Names(), ElementsAre("Gone away.txt", "Docs", "Photos"));

    List().setCurrentItem(ListRow("Docs"));
    QTest::keyClick(&List(), Qt::Key_Return);
    EXPECT_THAT(Names(), ElementsAre("Report 2024.txt", "Old"));
    EXPECT_EQ(frame->treeView->currentItem(), TreeItem("Docs"));
}

TEST_F(FileListTest, DriveButtonsAreInTheTabOrder) {
    QWidget* button = frame->toolBar->widgetForAction(frame->Action(ID_CHOOSE_DRIVE));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(frame->driveButtonMenu->actions().contains(frame->Action(DriveCommandId(drive))));
}

}  // namespace

namespace {

struct WordCase {
    uint8_t rating;
    uint8_t reason;
    RatingWord word;
};

// Fair ratings tell apart space taken by another file from every other doubt; a rating below
// fair (nothing of the file left) is Lost.
TEST(RatingWord, EachRatingAndReasonHasItsWord) {
    const WordCase cases[] = {
        {RATING_GOOD, REASON_ALL_FREE, RatingWord::Good},
        {RATING_GOOD, REASON_EMPTY, RatingWord::Good},
        {RATING_FAIR, REASON_CLUSTER_IN_USE, RatingWord::Overwritten},
        {RATING_FAIR, REASON_SHARES_CLUSTERS, RatingWord::Overwritten},
        {RATING_FAIR, REASON_CONTENT_MISMATCH, RatingWord::Damaged},
        {RATING_FAIR, REASON_START_UNSURE, RatingWord::Damaged},
        {RATING_FAIR + 1, REASON_ALL_FREE, RatingWord::Lost},
    };
    for (const WordCase& c : cases)
        EXPECT_EQ(RatingWordOf(c.rating, c.reason), c.word)
            << int(c.rating) << " " << int(c.reason);
    EXPECT_EQ(RatingWordText(RatingWord::Overwritten).toStdString(), "Overwritten");
}

}  // namespace

// A FAT32 card formatted again: the walk finds nothing, the complete scan finds its old
// folders and hangs them under the drive in the tree. The root's list shows them too, where it
// said that the folder held nothing while the tree beside it showed them.
class FormattedCardList : public FrameFixture {};

TEST_F(FormattedCardList, TheRootOfAFat32CardListsTheFoldersTheSearchFound) {
    const std::string card = dir / "formatted.img";
    const std::string photos = dir / "DCIM";
    std::filesystem::create_directories(photos + "/100CANON");
    for (int i = 0; i < 3; ++i) {
        std::ofstream out(photos + "/100CANON/IMG_000" + std::to_string(i) + ".JPG",
                          std::ios::binary);
        out << std::string(5000, static_cast<char>('a' + i));
    }
    RunToolOrFail({"truncate", "-s", "40M", card});
    RunToolOrFail({"mkfs.fat", "-F", "32", "-n", "EOS_DIGITAL", card});
    RunToolOrFail({"mcopy", "-s", "-i", card, photos, "::/"});
    RunToolOrFail({"mkfs.fat", "-F", "32", "-n", "EOS_DIGITAL", card});
    std::string error;
    const std::vector<char> letters = doc->driveTable.BindSource(card, 0, error);
    ASSERT_EQ(letters.size(), 1u) << error;
    OpenFrame();
    Scan(letters.front());
    frame->OnCompleteScan();
    ASSERT_GE(TreeOutline().size(), 2u);  // the drive and the folders found under it
    frame->treeView->setCurrentItem(frame->treeView->topLevelItem(0));
    EXPECT_FALSE(ListRows().empty());
    EXPECT_EQ(frame->listView->topLevelItemCount(), frame->treeView->topLevelItem(0)->childCount());
}
