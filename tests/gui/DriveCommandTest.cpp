/*
 * Opens the real main window on small disk images and checks what a user would read after a drive
 * command: tree lines, list rows, title, tooltips, status text and recorded messages. Most tests
 * bind a source to a letter, open the window and scan, in that order, and then work on the widgets
 * the scan filled. One suite repeats its checks over three FAT types whose images hold the same
 * folders and files. The others scan sources that cannot be opened, are cut short or hold no FAT
 * volume, swap two drives, or squeeze the tree pane. Expected lines use the compact text the
 * fixture's TreeOutline and ListRows build, where the number in brackets is an icon index.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QSplitter>
#include <QTest>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "FrameFixture.h"
#include "app/ScanReport.h"
#include "fixtures/FaultFile.h"
#include "fixtures/ToolProcess.h"
#include "scan/FoundEntry.h"
#include "seams/MessageTexts.h"
#include "ui/BrowseSelection.h"
#include "ui/CommandIds.h"
#include "ui/DirectoryTree.h"
#include "ui/FileList.h"
#include "ui/ImageList.h"

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

// The label names both the test instance and its screenshot, and the letter is the one BindDemo
// must hand out for this type when the test asks for none.
struct DriveCase {
    const char* label;
    FatType type;
    char letter;  // the floppy-sized FAT12 image takes A:
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DriveCase. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const DriveCase& c, std::ostream* os) {
    *os << c.label;
}

// Every test of this suite starts with one demo image bound, the window open and the scan done.
class DriveCommand : public FrameFixture, public ::testing::WithParamInterface<DriveCase> {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests may use the
        // frame and the list without checking that the drive was bound.
        ASSERT_EQ(BindDemo(GetParam().type), GetParam().letter);
        OpenFrame();
        Scan(GetParam().letter);
    }
    // The root's whole line as TreeText returns it, for example "C: demo0.img — 4 deleted files".
    // The file name comes from the image that SetUp bound first.
    std::string Root() const {
        return std::string(1, GetParam().letter) + ": " +
               std::filesystem::path(images.front()).filename().string() +
               " \u2014 4 deleted files";
    }
    // Works only on a row of the directory now listed. The ASSERT leaves just this helper when the
    // row is missing, so the calling test still goes on to its own checks.
    void DoubleClickRow(const std::string& name) {
        QTreeWidgetItem* row = ListRow(name);
        ASSERT_NE(row, nullptr) << name;
        FileList& list = *frame->listView;
        // Item views take mouse events on their viewport, and visualItemRect gives the row in the
        // viewport's coordinates, so both must be used together.
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(row).center());
    }
    // Every row's start-cluster column shows its record's start cluster (files only).
    void ExpectClustersOfRecords() {
        // The report is made afresh from the document, and each row carries the index of its entry
        // in it. The check therefore holds in whatever order the rows are shown.
        const ScanReport report = ReportScan(*doc);
        FileList& list = *frame->listView;
        for (int row = 0; row < list.topLevelItemCount(); ++row) {
            const QTreeWidgetItem* item = list.topLevelItem(row);
            const FoundEntry& entry =
                (*report.entries)[item->data(0, FileList::ENTRY_ROLE).toInt()];
            // A row that is not a file must leave the column blank, so a number there fails the
            // test as well.
            const std::string expected =
                entry.kind == KIND_FILE ? std::to_string(entry.startCluster) : "";
            EXPECT_EQ(item->text(FileList::COLUMN_CLUSTER).toStdString(), expected)
                << item->text(0).toStdString();
        }
    }
};

TEST_P(DriveCommand, ScanFillsTheTreeAndListsTheRootDirectory) {
    EXPECT_THAT(messages.Texts(), IsEmpty());
    // The drive by its name, never by its letter alone.
    EXPECT_EQ(frame->windowTitle().toStdString(),
              std::string(1, GetParam().letter) + ": " +
                  std::filesystem::path(images.front()).filename().string() + " - Varnel 1.04");
    // Only folders appear in the tree, two spaces deeper per level. The root's count covers the
    // whole drive: Gone away.txt, Report 2024.txt, Draft.txt and Beach.jpg make 4, though the root
    // itself lists only one of them.
    EXPECT_THAT(TreeOutline(),
                ElementsAre(Root() + " [1]", "  Docs [3]", "    Old [3]", "  Photos [4]"));
    EXPECT_TRUE(TreeItem(Root())->isExpanded());
    // A row reads name|bytes|rating [icon]. A folder has no rating and shows the sum of what lies
    // below it: Docs has 5000 for its report plus 700 for the draft inside Old, hence 5700.
    EXPECT_THAT(ListRows(),
                ElementsAre("Gone away.txt|3000|good [2]", "Docs|5700| [3]", "Photos|9000| [4]"));
    ExpectClustersOfRecords();
    // 190 is the width that goes with long names; with the option off the name column is 130.
    EXPECT_EQ(frame->listView->columnWidth(0), 190);
    EXPECT_EQ(frame->listView->columnWidth(FileList::COLUMN_SIZE), 70);
}

TEST_P(DriveCommand, SelectedFoldersShowTheirOpenImage) {
    // The outline shows these folders with icons 3 and 4, read in the default mode. Asking the
    // same icons for their Selected mode must give the open pictures, while the root keeps the
    // drive picture in that mode.
    EXPECT_EQ(ImageIndexOf(TreeItem("Docs")->icon(0), QIcon::Selected), IMAGE_FOLDER_OPEN);
    EXPECT_EQ(ImageIndexOf(TreeItem("Photos")->icon(0), QIcon::Selected),
              IMAGE_DELETED_FOLDER_OPEN);
    EXPECT_EQ(ImageIndexOf(TreeItem(Root())->icon(0), QIcon::Selected), IMAGE_DRIVE);
}

TEST_P(DriveCommand, SelectingADirectoryListsItsEntriesAndTheRootOnlyAfterwards) {
    DirectoryTree& tree = *frame->treeView;
    // Right after the scan the list already shows the root: the root item changes nothing.
    frame->listView->topLevelItem(0)->setText(0, QStringLiteral("marker"));
    // Filling the list again would write the real name over the marker, so a marker that survives
    // proves that the list was left alone.
    tree.setCurrentItem(TreeItem(Root()));
    EXPECT_EQ(frame->listView->topLevelItem(0)->text(0).toStdString(), "marker");

    tree.setCurrentItem(TreeItem("Docs"));
    EXPECT_TRUE(frame->selection->DirectoryShown());
    EXPECT_THAT(ListRows(), ElementsAre("Report 2024.txt|5000|good [2]", "Old|700| [3]"));
    ExpectClustersOfRecords();
    tree.setCurrentItem(TreeItem("Photos"));
    EXPECT_THAT(ListRows(), ElementsAre("Beach.jpg|9000|good [2]"));
    // Now another directory is on show, so the same root item does have to fill the list again.
    tree.setCurrentItem(TreeItem(Root()));
    EXPECT_THAT(ListRows(),
                ElementsAre("Gone away.txt|3000|good [2]", "Docs|5700| [3]", "Photos|9000| [4]"));
}

// The steps build on each other: "Old" can be double-clicked only because the first double click
// has already listed the contents of Docs.
TEST_P(DriveCommand, DoubleClickOnADirectoryRowOpensItInBothPanes) {
    DoubleClickRow("Docs");
    EXPECT_THAT(ListRows(), ElementsAre("Report 2024.txt|5000|good [2]", "Old|700| [3]"));
    EXPECT_EQ(frame->treeView->currentItem(), TreeItem("Docs"));
    EXPECT_TRUE(TreeItem("Docs")->isExpanded());
    DoubleClickRow("Old");
    EXPECT_THAT(ListRows(), ElementsAre("Draft.txt|700|good [2]"));
    EXPECT_EQ(frame->treeView->currentItem(), TreeItem("Old"));
    // A file row and the empty part of the list do nothing.
    DoubleClickRow("Draft.txt");
    // One row is listed at this point, so a spot 5 pixels above the lower edge of the viewport
    // lies on no row.
    FileList& list = *frame->listView;
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {},
                       QPoint(10, list.viewport()->height() - 5));
    EXPECT_THAT(ListRows(), ElementsAre("Draft.txt|700|good [2]"));
}

TEST_P(DriveCommand, ANewScanForgetsTheShownDirectory) {
    frame->treeView->setCurrentItem(TreeItem("Docs"));
    ASSERT_TRUE(frame->selection->DirectoryShown());
    // Scanning the same letter again is enough: the shown directory must not survive just because
    // the drive is the same one.
    Scan(GetParam().letter);
    EXPECT_FALSE(frame->selection->DirectoryShown());
    EXPECT_EQ(frame->treeView->currentItem(), nullptr);
}

TEST_P(DriveCommand, SelectAllWorksWhileTheListIsTheActivePane) {
    QAction& selectAll = *frame->Action(ID_SELECT_ALL);
    // No pane is chosen first, as the list is the active pane once the scan is done.
    selectAll.trigger();
    EXPECT_EQ(frame->listView->SelectedEntries(), frame->listView->ListedEntries());
    EXPECT_EQ(frame->listView->SelectedEntries().size(), 3u);

    // Emptied on purpose: otherwise the check for an empty selection further down would find the
    // rows selected above.
    frame->listView->clearSelection();
    frame->Action(ID_NEXT_PANE)->trigger();  // F6: to the tree
    EXPECT_EQ(frame->activeView, frame->treeView);
    for (unsigned id : {ID_SELECT_ALL, ID_RECOVER_SELECTED, ID_RECOVER_BUTTON})
        EXPECT_FALSE(frame->Action(id)->isEnabled()) << id;
    // Triggered in spite of being disabled: with the tree active, no row of the list may become
    // selected by this way either.
    selectAll.trigger();
    EXPECT_THAT(frame->listView->SelectedEntries(), IsEmpty());

    frame->Action(ID_PREV_PANE)->trigger();  // Shift+F6: back to the list
    EXPECT_EQ(frame->activeView, frame->listView);
    EXPECT_TRUE(selectAll.isEnabled());
}

// The keys of the frame: F6 and Shift+F6 switch panes, Ctrl+A selects all rows.
TEST_P(DriveCommand, KeysSwitchPanesAndSelectAll) {
    // A widget has the keyboard focus only inside the active window, so the window is activated
    // first. Running the event loop lets activation and focus arrive before the first key is sent.
    QApplication::setActiveWindow(frame.get());
    frame->listView->setFocus();
    QApplication::processEvents();
    QTest::keyClick(frame->listView, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(frame->listView->SelectedEntries().size(), 3u);
    QTest::keyClick(frame->listView, Qt::Key_F6);
    EXPECT_EQ(frame->activeView, frame->treeView);
    EXPECT_TRUE(frame->treeView->hasFocus());
    // This key goes to the tree because the focus moved there with F6. Sending it to the list
    // would not show that the key works from the other pane.
    QTest::keyClick(frame->treeView, Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(frame->activeView, frame->listView);
    EXPECT_TRUE(frame->listView->hasFocus());
}

TEST_P(DriveCommand, LongNameOptionTogglesTheCheckMarkAndTheNameColumn) {
    QAction& longNames = *frame->Action(ID_LONG_NAMES);
    // The option starts switched on, so this first trigger turns it off.
    longNames.trigger();
    EXPECT_FALSE(doc->scanRequest.longNames);
    EXPECT_FALSE(longNames.isChecked());
    // Takes effect at the next filling of the list, without a new scan.
    EXPECT_EQ(frame->listView->columnWidth(0), 190);
    frame->treeView->setCurrentItem(TreeItem("Docs"));
    EXPECT_EQ(frame->listView->columnWidth(0), 130);
    // The column width already followed when Docs was listed. The names are looked at only after a
    // new scan, because the option is part of the scan request.
    Scan(GetParam().letter);
    EXPECT_EQ(frame->listView->columnWidth(0), 130);
    EXPECT_EQ(ListRow("Gone away.txt"), nullptr);  // short names now

    // The way back. No directory is selected in between, so the scan alone has to restore both the
    // width and the long names.
    longNames.trigger();
    EXPECT_TRUE(doc->scanRequest.longNames);
    EXPECT_TRUE(longNames.isChecked());
    Scan(GetParam().letter);
    EXPECT_EQ(frame->listView->columnWidth(0), 190);
    EXPECT_NE(ListRow("Gone away.txt"), nullptr);
}

TEST_P(DriveCommand, ARightClickSelectsNothing) {
    DirectoryTree& tree = *frame->treeView;
    QTest::mouseClick(tree.viewport(), Qt::RightButton, {},
                      tree.visualItemRect(TreeItem("Docs")).center());
    EXPECT_EQ(tree.currentItem(), nullptr);
    EXPECT_FALSE(frame->selection->DirectoryShown());
    // The left click hits the very same spot. That it selects Docs proves the right click above
    // did reach the item and did not simply miss it.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {},
                      tree.visualItemRect(TreeItem("Docs")).center());
    EXPECT_EQ(tree.currentItem(), TreeItem("Docs"));
    EXPECT_THAT(ListRows(), ElementsAre("Report 2024.txt|5000|good [2]", "Old|700| [3]"));
}

// Expects nothing of its own; it leaves a picture of a filled window. The label in the name, as in
// "main-window-Fat12", keeps the three instances from overwriting each other.
TEST_P(DriveCommand, ScreenshotAfterAScan) {
    frame->resize(820, 420);
    frame->treeView->setCurrentItem(TreeItem("Docs"));
    frame->listView->OnSelectAll();
    SaveScreenshot(*frame, QStringLiteral("main-window-") + QString::fromLatin1(GetParam().label));
}

// The lambda turns the label into the last part of the test name. googletest wants these unique
// and made of letters, digits and underscores, so a label may hold no spaces.
INSTANTIATE_TEST_SUITE_P(Types, DriveCommand,
                         ::testing::Values(DriveCase{"Fat12", FatType::Fat12, 'A'},
                                           DriveCase{"Fat16", FatType::Fat16, 'C'},
                                           DriveCase{"Fat32", FatType::Fat32, 'C'}),
                         [](const auto& testCase) { return std::string(testCase.param.label); });

// ---- Drives that fail ----------------------------------------------------------------------

class FailingDrive : public FrameFixture {};

TEST_F(FailingDrive, AnUnboundLetterShowsTheAccessMessageAndTheEmptyRoot) {
    OpenFrame();
    // The test binds no source to Q, so the drive's name falls back to "(no drive)" in the tree,
    // the status text and the title.
    Scan('Q');
    EXPECT_THAT(messages.Texts(),
                ElementsAre("This drive could not be opened, so it was not scanned."));
    // Nothing was read, so nothing is said about deleted files.
    EXPECT_THAT(TreeOutline(), ElementsAre("Q: (no drive) \u2014 not scanned [1]"));
    EXPECT_EQ(frame->treeView->topLevelItem(0)->toolTip(0).toStdString(),
              "Not scanned: the drive cannot be opened");
    EXPECT_EQ(frame->driveStatus->text().toStdString(),
              "Q: (no drive) \u2014 not scanned: the drive cannot be opened");
    EXPECT_THAT(ListRows(), IsEmpty());
    EXPECT_EQ(frame->windowTitle().toStdString(), "Q: (no drive) - Varnel 1.04");
}

// A source that holds no FAT volume (here an ext4 file system): the tree says that it was not
// scanned and why, never that it holds no deleted files.
TEST_F(FailingDrive, ASourceThatIsNotFatIsMarkedNotScanned) {
    const std::string path = dir / "linux.img";
    // resize_file needs a file that exists, and mkfs takes the size of the file system from it: 8u
    // << 20 is 8,388,608 bytes. The -F makes mkfs accept a plain file instead of a device.
    std::ofstream(path).close();
    std::filesystem::resize_file(path, 8u << 20);
    RunToolOrFail({"mkfs.ext4", "-q", "-F", path});
    std::string error;
    // Binding a source that holds no FAT volume succeeds; it is the scan that turns it down. So an
    // empty result here is a broken setup, not the refusal under test.
    ASSERT_FALSE(doc->driveTable.BindSource(path, 'E', error).empty()) << error;
    OpenFrame();
    Scan('E');
    ASSERT_EQ(TreeOutline().size(), 1u);
    EXPECT_EQ(TreeOutline().front(), "E: linux.img \u2014 not scanned [1]");
    EXPECT_THAT(frame->treeView->topLevelItem(0)->toolTip(0).toStdString(),
                StartsWith("Not scanned: "));
    EXPECT_THAT(frame->driveStatus->text().toStdString(), HasSubstr("not scanned"));
    EXPECT_THAT(messages.Texts(), ElementsAre(HasSubstr("ext4")));
}

// The message is only the start of what must be said, as the description of the source follows it.
struct TruncatedCase {
    const char* label;
    FatType type;
    const char* message;
};

void PrintTo(const TruncatedCase& c, std::ostream* os) {
    *os << c.label;
}

class TruncatedDrive : public FrameFixture, public ::testing::WithParamInterface<TruncatedCase> {};

// An image cut short after its boot sector: the FAT cannot be read. Removable drives (the
// floppy-sized image) speak of the disk, fixed ones of the drive.
TEST_P(TruncatedDrive, ShowsTheFatMessageAndTheEmptyRoot) {
    const char letter = BindDemo(GetParam().type);
    // Cut only after binding, so the letter was given for a whole image, and before the scan,
    // which then finds 512 bytes: the boot sector and nothing of the FAT behind it.
    std::filesystem::resize_file(images.back(), 512);
    OpenFrame();
    Scan(letter);
    // The drive command's message, then what the source is: cut short.
    EXPECT_THAT(messages.Texts(), ElementsAre(AllOf(StartsWith(GetParam().message),
                                                    HasSubstr(" is truncated: it holds 512 B"))));
    EXPECT_THAT(TreeOutline(),
                ElementsAre(std::string(1, letter) + ": " +
                            std::filesystem::path(images.back()).filename().string() +
                            " \u2014 not scanned [1]"));
    EXPECT_EQ(frame->treeView->topLevelItem(0)->toolTip(0).toStdString(),
              "Not scanned: its FAT cannot be read");
    EXPECT_THAT(ListRows(), IsEmpty());
}

// Each message ends with its line break, so the StartsWith in the test also proves that the
// description of the source begins on a new line.
INSTANTIATE_TEST_SUITE_P(
    Types, TruncatedDrive,
    ::testing::Values(TruncatedCase{"RemovableFat12", FatType::Fat12,
                                    "The file allocation table of this drive cannot be read, so "
                                    "it was not scanned.\n"},
                      TruncatedCase{"FixedFat16", FatType::Fat16,
                                    "The file allocation table of this drive cannot be read, so "
                                    "it was not scanned.\n"}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

TEST_F(FailingDrive, ASecondDriveReplacesTheFirstInBothPanes) {
    // The order of binding fixes the names: the floppy is demo0.img and the fixed drive demo1.img,
    // although the fixed one is scanned first.
    const char floppy = BindDemo(FatType::Fat12);
    const char fixed = BindDemo(FatType::Fat32);
    OpenFrame();
    Scan(fixed);
    // Leaves a folder of the first drive on show, so that a second scan which kept the old
    // selection would be noticed in the list.
    frame->treeView->setCurrentItem(TreeItem("Docs"));
    Scan(floppy);
    EXPECT_EQ(frame->windowTitle().toStdString(), "A: demo0.img - Varnel 1.04");
    EXPECT_EQ(TreeOutline().front(), "A: demo0.img \u2014 4 deleted files [1]");
    EXPECT_EQ(TreeOutline().size(), 4u);  // the floppy's three folders, none of the other's
    EXPECT_THAT(ListRows(),
                ElementsAre("Gone away.txt|3000|good [2]", "Docs|5700| [3]", "Photos|9000| [4]"));
}

// What the window says when it cannot scan: the fact first (what stands in the way), then what
// the source is; never the old words that misled ("Close other applications" for a permission
// problem, "No valid disk in drive." for an empty image, a library's name, an acute accent for
// an apostrophe).
struct RefusalCase {
    // The make member is a plain function pointer, so its lambdas can capture nothing and get the
    // path as their argument. The field named first is the entire first line without its line
    // break; fact may stand anywhere in the message.
    const char* label;
    void (*make)(const std::string& path);
    const char* first;
    const char* fact;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.label;
}

// Checks with EXPECT inside the loop, so one run reports every unwanted phrase in the text and not
// just the first.
void ExpectNothingMisleading(const std::string& said) {
    for (const char* misleading :
         {"Close other applications", "No valid disk", "libblkid", "\u00b4", "(s)"})
        EXPECT_THAT(said, ::testing::Not(HasSubstr(misleading))) << said;
}

// The added line break makes the match strict: a message that carries on in the same line after
// the expected words fails.
void ExpectPlainRefusal(const std::string& said, const char* first, const char* fact) {
    EXPECT_THAT(said, StartsWith(std::string(first) + "\n")) << said;
    EXPECT_THAT(said, HasSubstr(fact)) << said;
    ExpectNothingMisleading(said);
}

class RefusalMessages : public FrameFixture, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalMessages, SayTheFactFirstInPlainWords) {
    const std::string path = dir / "source.img";
    // The file has to be there before BindSource is given its path.
    GetParam().make(path);
    std::string error;
    ASSERT_FALSE(doc->driveTable.BindSource(path, 'E', error).empty()) << error;
    OpenFrame();
    Scan('E');
    // Fatal on purpose, since front() on an empty list is undefined.
    ASSERT_EQ(messages.Texts().size(), 1u);
    ExpectPlainRefusal(messages.Texts().front(), GetParam().first, GetParam().fact);
}

// Both cases expect the same first line and differ only in the fact: a file of 0 bytes "is empty",
// while 1,048,576 bytes of one repeated value hold "no file system".
INSTANTIATE_TEST_SUITE_P(Cases, RefusalMessages,
                         ::testing::Values(RefusalCase{"EmptyImage",
                                                       [](const std::string& path) {
                                                           std::ofstream(path).close();
                                                       },
                                                       TEXT_NO_VOLUME, "is empty"},
                                           RefusalCase{"UnknownBytes",
                                                       [](const std::string& path) {
                                                           // The temporary stream is closed at the end of this
                                                           // statement, so all the bytes are in the file before
                                                           // it is bound.
                                                           std::ofstream(path)
                                                               << std::string(1u << 20, '\x5a');
                                                       },
                                                       TEXT_NO_VOLUME, "no file system"}),
                         [](const auto& testCase) { return std::string(testCase.param.label); });

// An image the user may not read (served by a FUSE file whose open answers EACCES, for root
// too): the window says so, not to close other applications.
TEST_F(FailingDrive, AnImageTheUserMayNotReadSaysSo) {
    // Made without BindDemo, because here the image must reach the window through the File Open
    // command and not through the drive table.
    const std::string image = MakeDemoImage(dir / "card.img", FatType::Fat16);
    FaultPattern pattern;
    pattern.denyOpen = true;
    FaultFile denied(image, dir / "mnt", pattern);
    // Serving the file depends on the machine, so a failure to do so skips the test instead of
    // failing it.
    if (!denied.Served()) GTEST_SKIP() << "needs root, /dev/fuse and python3-fusepy";
    OpenFrame();
    // Stands in for the file dialog, which would otherwise wait for a user. The lambda holds a
    // reference, so the served file must live until the action has run.
    frame->chooseImage = [&denied] { return QString::fromStdString(denied.Path().string()); };
    frame->Action(ID_FILE_OPEN)->trigger();
    ASSERT_EQ(messages.Texts().size(), 1u);
    const std::string said = messages.Texts().front();
    EXPECT_THAT(said, HasSubstr("card.img: permission denied")) << said;
    ExpectNothingMisleading(said);
}

// In a narrow pane (a small window at a large scale) the drive's name gives way to a "…",
// what the scan found stays whole, and the whole line is in the tooltip; it stopped mid-word at
// the pane's edge. With room again it is whole.
class RootLineFit : public FrameFixture {};

TEST_F(RootLineFit, ANarrowPaneCutsTheDrivesLineWithAnEllipsisAndItsTooltipHasItWhole) {
    const char letter = BindDemo(FatType::Fat16);
    OpenFrame();
    Scan(letter);
    DirectoryTree& tree = *frame->treeView;
    // The whole line is available from the tree even while the item itself shows a shortened one.
    const QString whole = tree.RootLineText();
    ASSERT_THAT(whole.toStdString(), ::testing::EndsWith("— 4 deleted files"));
    frame->resize(900, 600);
    frame->splitter->setSizes({200, 700});
    // Lets the new sizes reach the tree before its text is read.
    QApplication::processEvents();
    const QString shown = tree.rootItem->text(0);
    const qsizetype cut = shown.indexOf(QChar(0x2026));
    // Fails both without an ellipsis, where indexOf gives -1, and with one at the very start,
    // where nothing of the drive's name would be left.
    ASSERT_GT(cut, 0) << shown.toStdString();
    // Together these two checks allow a cut only in the drive's name, as in "C: de… — 4 deleted
    // files": the front must be the front of the whole line, and the count must be complete.
    EXPECT_TRUE(whole.startsWith(shown.left(cut))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("\u2026 \u2014 4 deleted files")))
        << shown.toStdString();
    // The text ends inside the pane, so nothing of it is cut by the pane's edge.
    const QRect row = tree.visualItemRect(tree.rootItem);
    // Adds up where the text ends: the row's left edge, the icon and the measured width of the
    // shown text must fit into the viewport.
    EXPECT_LE(row.left() + tree.iconSize().width() + tree.fontMetrics().horizontalAdvance(shown),
              tree.viewport()->width());
    EXPECT_THAT(tree.rootItem->toolTip(0).toStdString(), StartsWith(whole.toStdString() + "\n"));
    frame->splitter->setSizes({600, 300});
    QApplication::processEvents();
    EXPECT_EQ(tree.rootItem->text(0), whole);
    // The extra first line of the tooltip goes again as soon as the item shows the whole line.
    EXPECT_FALSE(tree.rootItem->toolTip(0).startsWith(whole));
}

}  // namespace
