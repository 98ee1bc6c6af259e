/*
 * Checks the first screen, where the user picks a drive or image, from single rows up to whole
 * runs of the program. The window tests bind demo images, open a frame and read the widgets back
 * as text, so one comparison covers a full row. The row states are tested without a window, by
 * passing made-up facts to DescribeDriveRow. The last group starts the application several times
 * in a row and checks what passes from run to run through the stored settings: drive letters and
 * recent images. Those settings are shared by the tests, so both window fixtures clear them first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <cerrno>
#include <filesystem>

#include "FrameFixture.h"
#include "GuiSupport.h"
#include "fixtures/RecordingSeams.h"
#include "fixtures/TempDir.h"
#include "ui/Application.h"
#include "ui/CommandIds.h"
#include "ui/DirectoryTree.h"
#include "ui/DriveChooser.h"
#include "ui/DriveRow.h"
#include "volume/BlockDevices.h"
#include "volume/DeviceFacts.h"
#include "volume/DriveTable.h"
#include "volume/SourceFile.h"
#include "volume/SourceIdentity.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The rows of the chooser, each "source|size|file system|label|partition|state".
std::vector<std::string> ChooserRows(const DriveChooser& chooser) {
    // Empty cells are kept, so a row without label and partition reads "demo0.img (C:)|16
    // MiB|FAT16|||Ready".
    std::vector<std::string> rows;
    for (int i = 0; i < chooser.driveRows->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = chooser.driveRows->topLevelItem(i);
        QStringList cells;
        for (int column = 0; column < chooser.driveRows->columnCount(); ++column)
            cells << item->text(column);
        rows.push_back(cells.join('|').toStdString());
    }
    return rows;
}

// The texts of the recent images, in the order the list shows them.
std::vector<std::string> RecentRows(const DriveChooser& chooser) {
    std::vector<std::string> rows;
    for (int i = 0; i < chooser.recentList->count(); ++i)
        rows.push_back(chooser.recentList->item(i)->text().toStdString());
    return rows;
}

class DriveChooserTest : public FrameFixture {
  protected:
    DriveChooserTest() {
        // Recent images left by an earlier test would otherwise appear in the chooser, where the
        // first test expects none.
        QSettings(QStringLiteral("varnel"), QStringLiteral("varnel-gui")).clear();
    }
};

// The window opens on the drives, not on two empty panes: each with what it is, its size, file
// system and state, one control in the Tab order; Enter scans the chosen one, and the Drive
// menu brings the chooser back.
TEST_F(DriveChooserTest, IsTheFirstScreenWithOneRowPerDriveAndEnterScans) {
    // The letters are given out in order of binding: this image becomes C:, the next D:.
    BindDemo(FatType::Fat16);
    BindDemo(FatType::Fat32);
    OpenFrame();
    DriveChooser& chooser = *frame->driveChooser;
    EXPECT_EQ(frame->screens->currentWidget(), static_cast<QWidget*>(&chooser));
    EXPECT_THAT(ChooserRows(chooser), ElementsAre("demo0.img (C:)|16 MiB|FAT16|||Ready",
                                                  "demo1.img (D:)|40 MiB|FAT32|||Ready"));
    EXPECT_EQ(chooser.heading->text().toStdString(),
              "Choose the card, disk or image to search for deleted files.");
    EXPECT_TRUE(chooser.driveRows->focusPolicy() & Qt::TabFocus);
    EXPECT_FALSE(chooser.fixButton->isVisible());
    EXPECT_FALSE(chooser.recentList->isVisible());
    SaveScreenshot(*frame, QStringLiteral("drive-chooser"));

    chooser.driveRows->setFocus();
    // Down moves from the first row to the second, so Return has to scan D: and not C:.
    QTest::keyClick(chooser.driveRows, Qt::Key_Down);
    QTest::keyClick(chooser.driveRows, Qt::Key_Return);
    EXPECT_EQ(frame->screens->currentWidget(), static_cast<QWidget*>(frame->splitter));
    EXPECT_EQ(doc->driveLetter, 'D');
    EXPECT_FALSE(doc->noVolume);

    // The way back goes through the menu command, and the button then has to lead to the same
    // results as the Enter key did.
    frame->Action(ID_CHOOSE_DRIVE)->trigger();
    EXPECT_EQ(frame->screens->currentWidget(), static_cast<QWidget*>(&chooser));
    EXPECT_EQ(chooser.ChosenLetter(), 'D');  // the drive on screen stays chosen
    chooser.scanButton->click();
    EXPECT_EQ(frame->screens->currentWidget(), static_cast<QWidget*>(frame->splitter));
}

TEST_F(DriveChooserTest, WithoutDrivesItSaysWhatToDo) {
    // No demo image is bound before the frame opens, so the table is empty and opening an image is
    // the only way on.
    OpenFrame();
    EXPECT_THAT(ChooserRows(*frame->driveChooser), IsEmpty());
    EXPECT_THAT(frame->driveChooser->heading->text().toStdString(),
                ::testing::HasSubstr("open a disk image"));
    EXPECT_FALSE(frame->driveChooser->scanButton->isEnabled());
    EXPECT_TRUE(frame->driveChooser->openImageButton->isEnabled());
}

// With the chooser in front there is nothing to recover: the recover commands wait for the
// results, and leave again when the chooser comes back.
TEST_F(DriveChooserTest, RecoverCommandsWaitForTheResults) {
    BindDemo(FatType::Fat16);
    OpenFrame();
    // Reads all the states afresh on each call, in the order of the ids, so a failure shows which
    // command is wrong by its position.
    const auto recoverEnabled = [this] {
        std::vector<bool> enabled;
        for (unsigned id : {ID_RECOVER_ALL, ID_RECOVER_BUTTON, ID_RECOVER_SELECTED, ID_SELECT_ALL,
                            ID_COMPLETE_SCAN})
            enabled.push_back(frame->Action(id)->isEnabled());
        return enabled;
    };
    EXPECT_THAT(recoverEnabled(), ElementsAre(false, false, false, false, false));
    frame->driveChooser->scanButton->click();
    // If the scan did not bring up the results, the states below would say nothing, so the test
    // stops here.
    ASSERT_EQ(frame->screens->currentWidget(), static_cast<QWidget*>(frame->splitter));
    EXPECT_THAT(recoverEnabled(), ElementsAre(true, true, true, true, true));
    // Back at the chooser the scan stays, but no command reaches for it unseen.
    frame->Action(ID_CHOOSE_DRIVE)->trigger();
    EXPECT_THAT(recoverEnabled(), ElementsAre(false, false, false, false, false));
}

// A drive that cannot be read says so in its row and offers the action that gets past it.
TEST_F(DriveChooserTest, ALockedDriveOffersItsFix) {
    const char letter = BindDemo(FatType::Fat16);
    // Only the error is set; the image itself stays readable, which is why the row still shows its
    // size and file system next to "No access".
    doc->driveTable.drives[DriveIndexOf(letter)].openError = EACCES;
    OpenFrame();
    // No connection of this name was made, so udisks2 cannot be reached and the fix falls back to
    // opening an image. The chooser is shown again afterwards to build its rows with this service.
    frame->diskService = UDisksAccess(QDBusConnection(QStringLiteral("no bus")));
    frame->ShowDriveChooser();
    DriveChooser& chooser = *frame->driveChooser;
    EXPECT_THAT(ChooserRows(chooser), ElementsAre("demo0.img (C:)|16 MiB|FAT16|||No access"));
    ASSERT_TRUE(chooser.fixButton->isVisible());
    EXPECT_EQ(chooser.fixButton->text().toStdString(), "Open an &image instead");
    bool asked = false;
    // Replaces the file dialog. It returns no path, as a cancelled dialog does, and the flag
    // proves that the button got this far.
    frame->chooseImage = [&asked] {
        asked = true;
        return QString();
    };
    chooser.fixButton->click();
    EXPECT_TRUE(asked);
}

// One row state: the first fields describe the drive and whether udisks2 is there, the last three
// what the row must say. The cases below fill it by position, so a new field has to go into each
// of them in the same place.
struct RowCase {
    const char* label;
    int openError;
    bool granted;
    bool vanished;
    bool mounted;
    bool diskService;
    const char* state;
    DriveFix fix;
    const char* fixText;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of RowCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.label;
}

// Needs no frame, because DescribeDriveRow works from its arguments alone.
class DriveRowStates : public ::testing::TestWithParam<RowCase> {};

TEST_P(DriveRowStates, NameTheStateAndItsFix) {
    const RowCase& c = GetParam();
    DriveBinding binding;
    binding.letter = 'E';
    binding.sourcePath = "/dev/sdb1";
    binding.blockDevice = true;
    binding.openError = c.openError;
    binding.vanished = c.vanished;
    // An empty SourceFile will do, since the case only needs a grant that is not null.
    if (c.granted) binding.granted = std::make_shared<const SourceFile>();
    DeviceFacts device;
    device.blockDevice = true;
    device.kernelName = "sdb1";
    device.model = "SanDisk Cruzer Blade";
    device.partition = 1;
    // 16 << 20 is 16777216 bytes, shown as "16 MiB".
    device.size = 16u << 20;
    device.fileSystem = "FAT32";
    device.label = "EOS_DIGITAL";
    SourceIdentity unread;
    // With unreadable content, the file system and label expected below can only come from the
    // device facts.
    unread.content = SourceContent::Unreadable;
    std::optional<MountEntry> mount;
    // Without this entry the optional stays empty, which means not mounted. The last value marks
    // the mount as writable, matching "read-write" in the expected state.
    if (c.mounted) mount = MountEntry{"/dev/sdb1", "/media/ann/EOS_DIGITAL", true};
    const DriveRow row = DescribeDriveRow(binding, unread, device, mount, c.diskService);
    // These five cells are the same in every case: being locked, mounted or removed changes the
    // state and its fix, not what the drive is called.
    EXPECT_EQ(row.source.toStdString(), "SanDisk Cruzer Blade (sdb1) (E:)");
    EXPECT_EQ(row.size.toStdString(), "16 MiB");
    EXPECT_EQ(row.fileSystem.toStdString(), "FAT32");
    EXPECT_EQ(row.label.toStdString(), "EOS_DIGITAL");
    EXPECT_EQ(row.partition.toStdString(), "1");
    EXPECT_EQ(row.state.toStdString(), c.state);
    EXPECT_EQ(row.fix, c.fix);
    EXPECT_EQ(row.fixText.toStdString(), c.fixText);
    // A row that offers a fix must also explain the problem in its tip; for the other rows the tip
    // is left open.
    if (c.fix != DriveFix::None) {
        EXPECT_FALSE(row.stateTip.isEmpty());
    }
}

// The locked and the mounted drive come in pairs, with and without udisks2: the state stays the
// same and only the fix changes to opening an image. OpenedAsAdministrator keeps its EACCES, so it
// checks that a grant outweighs the open error.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriveRowStates,
    ::testing::Values(
        RowCase{"Ready", 0, false, false, false, true, "Ready", DriveFix::None, ""},
        RowCase{"LockedWithDiskService", EACCES, false, false, false, true, "No access",
                DriveFix::OpenAsAdministrator, "Open as &administrator"},
        RowCase{"LockedWithoutDiskService", EACCES, false, false, false, false, "No access",
                DriveFix::OpenImageInstead, "Open an &image instead"},
        RowCase{"OpenedAsAdministrator", EACCES, true, false, false, true,
                "Ready (opened as administrator)", DriveFix::None, ""},
        RowCase{"MountedReadWrite", 0, false, false, true, true,
                "Mounted read-write on /media/ann/EOS_DIGITAL", DriveFix::Unmount, "&Unmount"},
        RowCase{"MountedWithoutDiskService", 0, false, false, true, false,
                "Mounted read-write on /media/ann/EOS_DIGITAL", DriveFix::OpenImageInstead,
                "Open an &image instead"},
        RowCase{"Removed", 0, false, true, false, true, "Removed", DriveFix::None, ""}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

// Runs of the whole program, one after another, with what each leaves in the settings.
class DriveRuns : public ::testing::Test {
  protected:
    // Letters and recent images are to pass between the runs of one test, not from one test to the
    // next, so this happens once per test and not in Run.
    DriveRuns() { QSettings(QStringLiteral("varnel"), QStringLiteral("varnel-gui")).clear(); }
    // Starts the program with these arguments and returns its window. The window belongs to app,
    // so a reference from an earlier call is invalid as soon as Run is called again.
    MainWindow& Run(QStringList arguments) {
        // Without this the new application would be built while the old one still exists, and
        // would read the settings before the old one has stored its own.
        app.reset();  // the run before ends and stores what it remembers
        arguments.prepend(QStringLiteral("--no-device-scan"));
        // Prepended last, so the program name comes first, as in argv, followed by the option and
        // then the caller's arguments.
        arguments.prepend(QStringLiteral("varnel-gui"));
        app = std::make_unique<Application>(messages, PlatformInfo{}, script.Runner());
        EXPECT_TRUE(app->InitInstance(arguments));
        return *app->Window();
    }
    QString Demo(FatType type, const std::string& name) {
        return QString::fromStdString(MakeDemoImage(dir / name, type));
    }

    TempDir dir;
    MessageRecorder messages;
    ModalScript script;
    // Declared last so that it is destroyed first: the application uses messages and script, and
    // its images lie in dir.
    std::unique_ptr<Application> app;
};

// One image was H:, I:, C: and K: in four runs. Now a drive keeps the letter it had, in
// whatever order the sources come, and a newcomer takes a letter no drive had.
TEST_F(DriveRuns, ADriveKeepsItsLetterFromOneRunToTheNext) {
    const QString first = Demo(FatType::Fat16, "first.img");
    const QString second = Demo(FatType::Fat32, "second.img");
    const QString newcomer = Demo(FatType::Fat16, "newcomer.img");
    EXPECT_EQ(Run({first, second}).driveLetters, "CD");
    // C is free in this run, yet the second image keeps D, the letter it got in the run before.
    EXPECT_EQ(Run({second}).driveLetters, "D");
    // The newcomer comes first on the command line and still gets E, because C and D belong to
    // images seen before, even though the first image was absent from the last run.
    EXPECT_EQ(Run({newcomer, second, first}).driveLetters, "CDE");
    // driveLetters only tells which letters are in use, so the paths are looked up to see who
    // holds them.
    EXPECT_EQ(app->Window()->doc.driveTable.Find('E')->sourcePath, newcomer.toStdString());
    EXPECT_EQ(app->Window()->doc.driveTable.Find('D')->sourcePath, second.toStdString());
}

// An image opened in one run is offered in the next, on the first screen and in the Drive
// menu, and opens from there.
TEST_F(DriveRuns, RecentImagesAreOfferedInTheNextRun) {
    const QString card = Demo(FatType::Fat32, "card.img");
    MainWindow& first = Run({});
    // Stands in for the file dialog, so that the Open command takes this image.
    first.chooseImage = [card] { return card; };
    first.Action(ID_FILE_OPEN)->trigger();
    ASSERT_FALSE(first.doc.noVolume);

    // Ends the first run, which stores the recent image; first must not be used from here on.
    MainWindow& second = Run({});
    EXPECT_EQ(second.screens->currentWidget(), static_cast<QWidget*>(second.driveChooser));
    EXPECT_THAT(RecentRows(*second.driveChooser), ElementsAre(card.toStdString()));
    // isVisibleTo asks whether the list would show if the chooser did, so the result does not
    // depend on the window being on screen.
    EXPECT_TRUE(second.driveChooser->recentList->isVisibleTo(second.driveChooser));
    // Emitted by hand, as Qt does when a menu opens, so that the entries are brought up to date
    // without a popup.
    second.recentMenu->aboutToShow();
    ASSERT_EQ(second.recentMenu->actions().size(), 1);
    // The menu shows only the file name, while the list on the first screen shows the full path.
    EXPECT_EQ(second.recentMenu->actions().front()->text().toStdString(), "card.img");
    second.recentMenu->actions().front()->trigger();
    EXPECT_EQ(second.screens->currentWidget(), static_cast<QWidget*>(second.splitter));
    EXPECT_FALSE(second.doc.noVolume);
    EXPECT_EQ(second.doc.driveTable.Find(second.doc.driveLetter)->sourcePath, card.toStdString());
}

// Every text the window shows that names a drive names it by what it is: "C:" alone, or
// "Drive C", tells three cards called EOS_DIGITAL apart no better than their labels.
std::vector<std::string> LettersAlone(MainWindow& frame) {
    // Matches a letter with a colon and no name after it, "Drive X" without a name, or a text that
    // is nothing but the letter. So "D:" and "Drive C" are found, while "D: card.img", "Drive C:
    // card.img" and "card.img (C:)" pass.
    static const QRegularExpression alone(QStringLiteral(
        "(\\b[A-Z]:(?!\\s*[\\w(\"&/~.)])|\\bDrive [A-Z]\\b(?!:\\s*[\\w(/~.])|^&?[A-Z]:$)"));
    QStringList texts{frame.windowTitle(), frame.driveStatus->text(),
                      frame.statusBar()->currentMessage()};
    for (int i = 0; i < frame.treeView->topLevelItemCount(); ++i)
        texts << frame.treeView->topLevelItem(i)->text(0);
    for (QAction* action : frame.toolBar->actions())
        texts << action->iconText() << action->toolTip() << action->statusTip();
    for (QAction* action : frame.driveMenu->actions())
        texts << action->text().remove('&') << action->statusTip();
    for (int i = 0; i < frame.driveChooser->driveRows->topLevelItemCount(); ++i)
        texts << frame.driveChooser->driveRows->topLevelItem(i)->text(0);
    std::vector<std::string> found;
    // Goes line by line because the pattern skips white space, line breaks included: in a tip of
    // several lines, a letter at the end of one would otherwise pass on the strength of the next.
    for (const QString& text : texts)
        for (const QString& line : text.split('\n'))
            if (alone.match(line).hasMatch()) found.push_back(line.toStdString());
    return found;
}

// Looks at the texts in each situation that changes them: no drive at all, an image opened, a
// letter without a source, an image given at the start, and the chooser brought back.
TEST_F(DriveRuns, NoTextNamesADriveByItsLetterAlone) {
    const QString card = Demo(FatType::Fat32, "card.img");
    const QString floppy = Demo(FatType::Fat12, "floppy.img");
    MainWindow& frame = Run({});
    frame.chooseImage = [card] { return card; };
    EXPECT_THAT(LettersAlone(frame), IsEmpty());
    frame.Action(ID_FILE_OPEN)->trigger();
    EXPECT_THAT(LettersAlone(frame), IsEmpty());
    frame.OnDriveCommand(DriveCommandId('Q'));  // a letter without a source
    EXPECT_THAT(LettersAlone(frame), IsEmpty());

    // The first run ends here, and frame with it, so the checks below use the new window.
    MainWindow& next = Run({floppy});
    EXPECT_THAT(LettersAlone(next), IsEmpty());
    next.ShowDriveChooser();
    EXPECT_THAT(LettersAlone(next), IsEmpty());
}

}  // namespace
