/*
 * Starts the whole application inside the test with a given argument list, then checks what the
 * user would meet: menus, toolbar, status bar, panes, messages and a complete recovery. The
 * fixture hands the application a recorder for its messages and a script that answers its modal
 * dialogs. Its start helper has to run before the application pointer is used, because that call
 * creates the object. Disk images are built in a temporary folder and passed as ordinary
 * arguments. Malformed arguments run as parameterised cases on the same fixture, while the
 * parser's own tests call it directly without a window.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>

#include "GuiSupport.h"
#include "app/Document.h"
#include "fixtures/FileBytes.h"
#include "fixtures/RecordingSeams.h"
#include "fixtures/TempDir.h"
#include "ui/Application.h"
#include "ui/CommandIds.h"
#include "ui/CommandLine.h"
#include "ui/DestinationDialog.h"
#include "ui/FileList.h"
#include "ui/MainWindow.h"
#include "ui/RecoverProgressDialog.h"
#include "ui/RecoverResultDialog.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Texts of a menu's entries, "-" for a separator, "[x]" after a checked one.
std::vector<std::string> MenuTexts(const QMenu& menu) {
    // The texts keep the menu's order and the "&" of their mnemonics, so an ElementsAre on the
    // result checks wording, position and shortcut letter together. Hidden entries are listed too.
    std::vector<std::string> texts;
    for (const QAction* action : menu.actions()) {
        std::string text = action->isSeparator() ? "-" : action->text().toStdString();
        if (action->isChecked()) text += " [x]";
        texts.push_back(text);
    }
    return texts;
}

// The title has to match exactly, mnemonic included: "&Drive" finds the menu, "Drive" does not.
// Without a match the result is null.
const QMenu* MenuNamed(const QMainWindow& window, const QString& title) {
    for (const QAction* action : window.menuBar()->actions())
        if (action->text() == title) return action->menu();
    return nullptr;
}

// The toolbar from left to right: texts of the buttons, "gap N" for a gap of N pixels.
std::vector<std::string> ToolBarItems(QToolBar& bar) {
    std::vector<std::string> items;
    for (QAction* action : bar.actions()) {
        // Qt makes a QToolButton for a plain action, and any other widget in the bar counts as a
        // gap. For a button, iconText() is the short text on the bar, which can differ from the
        // longer text() in the menu.
        QWidget* widget = bar.widgetForAction(action);
        if (qobject_cast<QToolButton*>(widget) != nullptr)
            items.push_back(action->iconText().toStdString());
        else
            items.push_back("gap " + std::to_string(widget->width()));
    }
    return items;
}

class Startup : public ::testing::Test {
  protected:
    // Googletest builds a new fixture for each test, so each one begins with empty settings.
    // Otherwise a splitter position or option stored by an earlier test would show up in the
    // defaults checked here.
    Startup() { QSettings(QStringLiteral("varnel"), QStringLiteral("varnel-gui")).clear(); }
    // Returns what InitInstance returns: true once a window is up, false for arguments it refuses.
    // The program name goes in front because the list is laid out like argv. Passing std::nullopt
    // as the platform stands for one that cannot be read.
    bool Start(QStringList arguments, std::optional<PlatformInfo> platform = PlatformInfo{}) {
        arguments.prepend(QStringLiteral("varnel-gui"));
        app = std::make_unique<Application>(messages, platform, script.Runner());
        return app->InitInstance(arguments);
    }
    // Only the file name is chosen here; the image lands in the temporary folder and its full path
    // comes back, ready to be used as an argument.
    QString Demo(FatType type, const std::string& name) {
        return QString::fromStdString(MakeDemoImage(dir / name, type));
    }

    TempDir dir;
    MessageRecorder messages;
    ModalScript script;
    // Declared last so that it is destroyed first, while the recorder, the script and the folder
    // with the images still exist.
    std::unique_ptr<Application> app;
};

// The arguments name C first and the floppy second, yet the menus must list A before C. The floppy
// comes without a letter and is given A.
TEST_F(Startup, BoundDrivesAreListedInLetterOrderInTheDriveMenuAndUnderTheDrivesButton) {
    const QString fixed = Demo(FatType::Fat16, "fixed.img");
    const QString floppy = Demo(FatType::Fat12, "floppy.img");
    ASSERT_TRUE(Start({"--no-device-scan", "--drive", "C=" + fixed, floppy}));
    MainWindow& frame = *app->Window();
    // Work queued during startup has to run before the window's contents are compared.
    QApplication::processEvents();

    EXPECT_TRUE(messages.messages.empty());
    // The first source named is scanned at once; the title names it, not only its letter.
    EXPECT_EQ(frame.windowTitle().toStdString(), "C: fixed.img - Varnel 1.04");
    EXPECT_EQ(frame.driveLetters, "AC");
    frame.toolBar->adjustSize();
    EXPECT_THAT(ToolBarItems(*frame.toolBar),
                ElementsAre("Drives", "Recover", "Recover all", "Search completely"));
    EXPECT_THAT(MenuTexts(*frame.driveButtonMenu),
                ElementsAre("Scan &A: floppy.img (FAT12, 1.0 MiB)",
                            "Scan &C: fixed.img (FAT16, 16 MiB) [x]", "-", "&Open disk image..."));
    // The drives have a menu of their own, before Recover, which holds none of them.
    const QMenu* recover = MenuNamed(frame, "&Recover");
    ASSERT_NE(recover, nullptr);
    // With a card scanned, the search entry ends with the expected time. At a start without drives
    // the same entry stops after "files".
    EXPECT_THAT(MenuTexts(*recover), ElementsAre("Select &all", "&Recover selected items",
                                                 "Recover a&ll files of the drive...", "-",
                                                 "&Search free space for lost folders and "
                                                 "files: less than a minute on this card"));
    const QMenu* drive = MenuNamed(frame, "&Drive");
    ASSERT_NE(drive, nullptr);
    EXPECT_THAT(MenuTexts(*drive),
                ElementsAre("&Choose a drive...", "&Open disk image...", "&Recent disk images", "-",
                            "Scan &A: floppy.img (FAT12, 1.0 MiB)",
                            "Scan &C: fixed.img (FAT16, 16 MiB) [x]"));
    // The entries of a drive in both menus are one command.
    QAction* driveC = frame.Action(1131);
    ASSERT_NE(driveC, nullptr);
    EXPECT_TRUE(drive->actions().contains(driveC));
    EXPECT_TRUE(frame.driveButtonMenu->actions().contains(driveC));
    EXPECT_EQ(driveC->statusTip().toStdString(), "Explore the deleted files of C: fixed.img");
    // The size appears rounded and exact: 16 MiB is 16 * 1,048,576 = 16,777,216 bytes. The tooltip
    // has the full path, where the title and the status tip show only the file name.
    EXPECT_EQ(driveC->toolTip().toStdString(),
              "Drive C: " + fixed.toStdString() + "\nFixed\nFAT16\n16 MiB (16,777,216 bytes)");
    EXPECT_EQ(frame.Action(ID_RECOVER_BUTTON)->statusTip().toStdString(),
              "Undelete selected items");
    EXPECT_EQ(frame.Action(ID_RECOVER_BUTTON)->toolTip().toStdString(), "Undelete");
}

// Twelve images in a window of 900 pixels: the toolbar keeps its four buttons, none of them
// behind the "»" of a toolbar too short, and every drive is one entry under Drives. With a
// button per drive the last ones, and the image just opened among them, were hidden there.
TEST_F(Startup, ManyDrivesNeverRunPastTheToolbar) {
    QStringList arguments{"--no-device-scan"};
    for (int k = 0; k < 12; ++k)
        arguments << Demo(FatType::Fat16, "card number " + std::to_string(k) + ".img");
    ASSERT_TRUE(Start(arguments));
    MainWindow& frame = *app->Window();
    frame.resize(900, 600);
    // The new width takes effect on the toolbar's layout only once events are processed; the
    // visibility checks below depend on it.
    QApplication::processEvents();
    EXPECT_EQ(frame.driveLetters.size(), 12u);
    for (QAction* action : frame.toolBar->actions()) {
        const QWidget* button = frame.toolBar->widgetForAction(action);
        ASSERT_NE(button, nullptr);
        // Qt hides the buttons that do not fit and moves them behind the extension button, so a
        // visible button is one that found room.
        EXPECT_TRUE(button->isVisible()) << action->iconText().toStdString();
    }
    EXPECT_EQ(frame.toolBar->actions().size(), 4);
    int drives = 0;
    // The prefix picks out the drive entries and leaves the separator and "&Open disk image..."
    // uncounted.
    for (const QAction* entry : frame.driveButtonMenu->actions())
        drives += entry->text().startsWith(QStringLiteral("Scan &")) ? 1 : 0;
    EXPECT_EQ(drives, 12);
}

TEST_F(Startup, MenusStatusBarAndPanesAsAtFirstStart) {
    ASSERT_TRUE(Start({"--no-device-scan"}));
    MainWindow& frame = *app->Window();
    // Exit ends the File menu; the options live under Settings.
    EXPECT_THAT(MenuTexts(*MenuNamed(frame, "&File")),
                ElementsAre("&Open disk image...", "Save the &map of what recovery needs...", "-",
                            "E&xit"));
    EXPECT_THAT(MenuTexts(*MenuNamed(frame, "&Settings")),
                ElementsAre("Find &long filenames [x]", "&Scan mode..."));
    EXPECT_THAT(MenuTexts(*MenuNamed(frame, "&Help")),
                ElementsAre("&Help Topics", "&About the program..."));
    EXPECT_THAT(
        MenuTexts(*MenuNamed(frame, "&Recover")),
        ElementsAre("Select &all", "&Recover selected items", "Recover a&ll files of the drive...",
                    "-", "&Search free space for lost folders and files"));
    EXPECT_THAT(
        MenuTexts(*MenuNamed(frame, "&Drive")),
        ElementsAre("&Choose a drive...", "&Open disk image...", "&Recent disk images", "-"));
    EXPECT_THAT(
        MenuTexts(*MenuNamed(frame, "&View")),
        ElementsAre("&All deleted files", "&Thumbnails", "&Preview pane", "-", "&Find by name"));
    // This is the "-" that ends the Drive menu above: the action is present but hidden as long as
    // no drive is bound.
    EXPECT_FALSE(frame.driveSeparator->isVisible());
    EXPECT_EQ(frame.Action(ID_APP_EXIT)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(frame.Action(ID_HELP_TOPICS)->shortcut(), QKeySequence(Qt::Key_F1));
    // Every menu entry has a mnemonic.
    for (const QAction* menu : frame.menuBar()->actions()) {
        EXPECT_TRUE(menu->text().contains('&')) << menu->text().toStdString();
        for (const QAction* entry : menu->menu()->actions())
            EXPECT_TRUE(entry->isSeparator() || entry->text().contains('&'))
                << entry->text().toStdString();
    }
    // The window fits on a 1400x900 screen, whatever it remembered.
    EXPECT_LE(frame.width(), 1400);
    EXPECT_LE(frame.height(), 900);
    EXPECT_THAT(ToolBarItems(*frame.toolBar),
                ElementsAre("Drives", "Recover", "Recover all", "Search completely"));
    EXPECT_EQ(frame.Action(ID_FILE_OPEN)->shortcut(), QKeySequence(QKeySequence::Open));
    EXPECT_EQ(frame.Action(ID_SELECT_ALL)->shortcut(), QKeySequence(QKeySequence::SelectAll));
    EXPECT_EQ(frame.Action(ID_HELP_TOPICS)->statusTip().toStdString(), "View help index");
    EXPECT_EQ(frame.Action(ID_APP_EXIT)->statusTip().toStdString(), "Quit the application");

    EXPECT_EQ(frame.statusBar()->currentMessage().toStdString(), "Ready");
    frame.statusBar()->showMessage(QStringLiteral("Explore deleted files in Drive C:"));
    // A plain QStatusBar would have an empty message after this call, so the window itself has to
    // bring "Ready" back.
    frame.statusBar()->clearMessage();
    EXPECT_EQ(frame.statusBar()->currentMessage().toStdString(), "Ready");

    EXPECT_EQ(frame.splitter->sizes().front(), 212);
    EXPECT_EQ(frame.activeView, frame.listView);
    const QTreeWidgetItem* headings = frame.listView->headerItem();
    QStringList texts;
    // columnCount() includes hidden columns, which is why Path is among the headings although it
    // is hidden in this view.
    for (int column = 0; column < frame.listView->columnCount(); ++column)
        texts << headings->text(column);
    EXPECT_EQ(texts.join(',').toStdString(), "Name,Rating,Path,Size,Modified,Type,Start Cluster");
    // The path shows in the flat view only.
    EXPECT_TRUE(frame.listView->isColumnHidden(FileList::COLUMN_PATH));
    EXPECT_EQ(frame.listView->topLevelItemCount(), 0);
}

TEST_F(Startup, SourcesThatCannotBeOpenedAreReportedAndTheWindowStillOpens) {
    const QString fixed = Demo(FatType::Fat16, "fixed.img");
    ASSERT_TRUE(Start({"--no-device-scan", QString::fromStdString(dir / "missing.img"), fixed}));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_THAT(messages.messages[0].text, HasSubstr("missing.img"));
    EXPECT_EQ(messages.messages[0].icon, MB_ICONEXCLAMATION);
    EXPECT_TRUE(app->Window()->isVisible());
    // The missing image is named first but uses up no letter; the good one, given without a
    // letter, becomes C.
    EXPECT_EQ(app->Window()->driveLetters, "C");
}

// From a fresh start with a card image on the command line, the whole card comes back with its
// tree in four actions of the user: "Recover all", the destination typed, OK, and Close in the
// result window, which gives the counts. A progress window shows while the files are written.
TEST_F(Startup, AFreshStartRecoversTheWholeCardWithItsTreeInFourActions) {
    const QString card = Demo(FatType::Fat32, "card.img");
    const std::string out = dir / "card";
    ASSERT_TRUE(Start({"--no-device-scan", card}));
    MainWindow& frame = *app->Window();
    int actions = 0;
    // Both dialog handlers must be in the script before the button is clicked, because the dialogs
    // open and close during that click.
    script.Then<DestinationDialog>([&](DestinationDialog& dialog) {
        dialog.show();
        QTest::keyClicks(dialog.pathEdit, QString::fromStdString(out));
        // The count goes up once for the typing and once for OK here, once for Close in the next
        // handler, and once for the toolbar click: 4.
        ++actions;
        QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
        ++actions;
    });
    std::string counts;
    script.Then<RecoverResultDialog>([&](RecoverResultDialog& dialog) {
        dialog.show();
        // Read before Close is clicked and kept in a string, since the dialog need not outlive its
        // handler.
        counts = dialog.counts->text().toStdString();
        QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close),
                          Qt::LeftButton);
        ++actions;
    });
    QString progressShown;
    QTimer poll;
    // A zero interval fires whenever the event loop has nothing else to do, which lets the poll
    // look at the progress window while the click below has not yet returned.
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* progress = frame.findChild<RecoverProgressDialog*>();
        // The dialog may exist before it is shown or names a file, so the poll goes on until all
        // three conditions hold.
        if (progress == nullptr || !progress->isVisible() || progress->fileLabel->text().isEmpty())
            return;
        poll.stop();
        progressShown = progress->fileLabel->text();
    });
    poll.start();

    QWidget* recoverAll = frame.toolBar->widgetForAction(frame.Action(ID_RECOVER_ALL));
    ASSERT_NE(recoverAll, nullptr);
    QTest::mouseClick(recoverAll, Qt::LeftButton);
    ++actions;

    // Nothing pending means that both dialogs really appeared and were answered.
    EXPECT_EQ(script.Pending(), 0u);
    EXPECT_LE(actions, 4);
    EXPECT_FALSE(progressShown.isEmpty());
    EXPECT_EQ(counts, "4 recovered, 0 incomplete, 0 skipped, 0 failed");
    for (const char* path :
         {"/Gone away.txt", "/Docs/Report 2024.txt", "/Docs/Old/Draft.txt", "/Photos/Beach.jpg"}) {
        // The expected bytes are looked up by bare file name: "/Docs/Old/Draft.txt" is compared
        // with the content for "Draft.txt", while the full path under the destination proves the
        // tree.
        const std::string name = std::filesystem::path(path).filename();
        EXPECT_EQ(ReadFileBytes(out + path), DemoFileBytes(name)) << path;
    }
    EXPECT_TRUE(messages.messages.empty());
}

struct BadArguments {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* label;
    QStringList arguments;
    // A part of the expected message, not its whole text.
    const char* message;
};

// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadArguments; failures then print the label rather than raw bytes.
void PrintTo(const BadArguments& c, std::ostream* os) {
    *os << c.label;
}

class StartupRefuses : public Startup, public ::testing::WithParamInterface<BadArguments> {};

TEST_P(StartupRefuses, MalformedArgumentsEndTheProgramWithAMessage) {
    EXPECT_FALSE(Start(GetParam().arguments));
    // The application object exists even after a refusal, because Start() stores it before calling
    // InitInstance; only the window is absent.
    EXPECT_EQ(app->Window(), nullptr);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_THAT(messages.messages[0].text, HasSubstr(GetParam().message));
}

// The three drive cases fail for different reasons, namely no letter, a digit as letter and an
// empty path, but share the hint "X=PATH".
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupRefuses,
    ::testing::Values(BadArguments{"DriveWithoutLetter", {"--drive", "/tmp/x.img"}, "X=PATH"},
                      BadArguments{"DriveLetterOutOfRange", {"--drive", "1=/tmp/x.img"}, "X=PATH"},
                      BadArguments{"DriveWithoutPath", {"--drive", "C="}, "X=PATH"},
                      BadArguments{"UnknownCodePage",
                                   {"--codepage", "NO-SUCH-CP"},
                                   "Unknown code page: NO-SUCH-CP"},
                      BadArguments{"UnknownOption", {"--frobnicate"}, "frobnicate"}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

TEST(CommandLine, DriveOptionsComeBeforeBarePathsAndLettersAreUpperCase) {
    StartupOptions options;
    QString error;
    ASSERT_TRUE(ParseCommandLine({"varnel-gui", "a.img", "--drive", "e=/dev/sdb1", "--codepage",
                                  "CP850", "--no-device-scan", "b.img"},
                                 options, error))
        << error.toStdString();
    // Given as a.img, e=/dev/sdb1, b.img, the sources come out as E, a.img, b.img: the drive
    // option moves ahead and the bare paths keep their order.
    ASSERT_EQ(options.sources.size(), 3u);
    EXPECT_EQ(options.sources[0].letter, 'E');
    EXPECT_EQ(options.sources[0].path, "/dev/sdb1");
    // Zero means that no letter was asked for.
    EXPECT_EQ(options.sources[1].letter, 0);
    EXPECT_EQ(options.sources[1].path, "a.img");
    EXPECT_EQ(options.sources[2].path, "b.img");
    EXPECT_EQ(options.codePage, "CP850");
    EXPECT_FALSE(options.scanBlockDevices);
}

TEST(CommandLine, DefaultsToCp437AndTheDeviceScan) {
    StartupOptions options;
    QString error;
    ASSERT_TRUE(ParseCommandLine({"varnel-gui"}, options, error));
    EXPECT_TRUE(options.sources.empty());
    EXPECT_EQ(options.codePage, "CP437");
    // On by default, which is why the tests that open a window pass --no-device-scan: their drive
    // lists must not depend on the machine they run on.
    EXPECT_TRUE(options.scanBlockDevices);
}

// On a platform that the check refuses, the window opens and closes itself at once.
TEST_F(Startup, FailedPlatformCheckClosesTheWindow) {
    // Start() still succeeds: a refused platform is not a failed start, and the window has to
    // exist in order to close.
    ASSERT_TRUE(Start({"--no-device-scan"}, PlatformInfo{VER_PLATFORM_WIN32_NT, 2001, 11}));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].icon, MB_ICONEXCLAMATION);
    EXPECT_FALSE(app->Doc()->canRun);
    EXPECT_TRUE(app->Window()->isVisible());
    // The close waits in the event queue, so the window is visible before this call and gone after
    // it.
    QApplication::processEvents();
    EXPECT_FALSE(app->Window()->isVisible());
}

TEST_F(Startup, PlatformThatCannotBeReadClosesWithoutAMessage) {
    // Unlike a platform that was read and refused, an unreadable one leaves nothing in the
    // recorder, yet the window closes in the same way.
    ASSERT_TRUE(Start({"--no-device-scan"}, std::nullopt));
    EXPECT_TRUE(messages.messages.empty());
    QApplication::processEvents();
    EXPECT_FALSE(app->Window()->isVisible());
}

}  // namespace
