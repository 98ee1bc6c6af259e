#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>
#include <chrono>
#include <thread>

#include <QTextBrowser>
#include "FrameFixture.h"
#include "GuiSupport.h"
#include "app/Document.h"
#include "fixtures/MtoolsImage.h"
#include "fixtures/RecordingSeams.h"
#include "ui/AboutDialog.h"
#include "ui/CommandIds.h"
#include "ui/ConfirmDialog.h"
#include "ui/DirectoryTree.h"
#include "ui/FileList.h"
#include "ui/HelpFile.h"
#include "ui/ImageList.h"
#include "ui/MessageBoxSink.h"

#include "ui/HelpWindow.h"
#include "ui/ScanModeDialog.h"
#include "ui/ScanProgressDialog.h"
#include "ui/SearchProgressDialog.h"
#include "ui/WaitDialog.h"
#include "ui/WidgetScanDialogs.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// ---- Scan mode -----------------------------------------------------------------------------

enum class Press { Standard, Complete, None };
enum class Close { Ok, Cancel };

struct ScanModeCase {
    const char* label;
    bool before;
    Press press;
    Close close;
    bool after;
};

void PrintTo(const ScanModeCase& c, std::ostream* os) {
    *os << c.label;
}

class ScanModeDialogTest : public ::testing::TestWithParam<ScanModeCase> {
  protected:
    MessageRecorder messages;
    Document doc{messages, PlatformInfo{}};
};

TEST_P(ScanModeDialogTest, OkStoresTheCheckedModeAndCancelNothing) {
    doc.scanRequest.completeScan = GetParam().before;
    ScanModeDialog dialog(doc);
    dialog.show();
    EXPECT_EQ(dialog.completeScanButton->isChecked(), GetParam().before);
    EXPECT_EQ(dialog.standardScanButton->isChecked(), !GetParam().before);
    if (GetParam().press == Press::Standard)
        QTest::mouseClick(dialog.standardScanButton, Qt::LeftButton);
    if (GetParam().press == Press::Complete)
        QTest::mouseClick(dialog.completeScanButton, Qt::LeftButton);
    // Exactly one of the two stays checked, also after a click on the checked one.
    EXPECT_NE(dialog.standardScanButton->isChecked(), dialog.completeScanButton->isChecked());
    if (GetParam().close == Close::Ok)
        dialog.accept();
    else
        QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(doc.scanRequest.completeScan, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanModeDialogTest,
    ::testing::Values(
        ScanModeCase{"CompleteAndOkSetsIt", false, Press::Complete, Close::Ok, true},
        ScanModeCase{"CompleteAndCancelLeavesItClear", false, Press::Complete, Close::Cancel,
                     false},
        ScanModeCase{"StandardAndOkLeavesItClear", false, Press::Standard, Close::Ok, false},
        ScanModeCase{"StandardAndOkClearsIt", true, Press::Standard, Close::Ok, false},
        ScanModeCase{"StandardAndCancelKeepsItOn", true, Press::Standard, Close::Cancel, true},
        ScanModeCase{"CheckedCompleteClickedAgainStaysChecked", true, Press::Complete, Close::Ok,
                     true},
        ScanModeCase{"OkWithoutAChange", false, Press::None, Close::Ok, false}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

TEST(ScanModeScreenshot, Dialog) {
    MessageRecorder messages;
    Document doc(messages, PlatformInfo{});
    ScanModeDialog dialog(doc);
    dialog.show();
    SaveScreenshot(dialog, QStringLiteral("scan-mode-dialog"));
}

// The File menu's "Scan mode..." runs the dialog; the next scan of a drive is complete.
class ScanModeCommand : public FrameFixture {};

TEST_F(ScanModeCommand, MenuEntryRunsTheDialogAndTheNextScanAsksBeforeTheSearch) {
    const char letter = BindDemo(FatType::Fat16);
    OpenFrame();
    script.Then<ScanModeDialog>([](ScanModeDialog& dialog) {
        QTest::mouseClick(dialog.completeScanButton, Qt::LeftButton);
        dialog.accept();
    });
    frame->Action(ID_SCAN_MODE)->trigger();
    EXPECT_TRUE(doc->scanRequest.completeScan);
    dialogs.defaultConfirmAnswer = 0;  // Cancel the search
    Scan(letter);
    EXPECT_EQ(dialogs.EventsStartingWith("confirm").size(), 1u);
    EXPECT_THAT(ListRows(),
                ElementsAre("Gone away.txt|3000|good [2]", "Docs|5700| [3]", "Photos|9000| [4]"));
}

// The frame's own widgets serve a complete scan: progress windows, the wait notice and the
// question, which the script answers with Continue.
TEST_F(ScanModeCommand, ACompleteScanRunsWithTheFramesOwnDialogs) {
    const char letter = BindDemo(FatType::Fat16);
    OpenFrame(false);
    doc->scanRequest.completeScan = true;
    script.Then<ConfirmDialog>([](ConfirmDialog& dialog) {
        EXPECT_TRUE(dialog.MessageText().startsWith(QStringLiteral("The program will now search")));
        dialog.accept();
    });
    Scan(letter);
    EXPECT_EQ(script.Pending(), 0u);
    EXPECT_THAT(messages.Texts(), IsEmpty());
    EXPECT_EQ(
        ListRow("Gone away.txt")->toolTip(FileList::COLUMN_RATING).section(":", 0, 0).toStdString(),
        "good");
    EXPECT_TRUE(frame->findChildren<ScanProgressDialog*>().isEmpty());  // all taken down
    EXPECT_TRUE(frame->findChildren<SearchProgressDialog*>().isEmpty());
}

// The search window's Cancel stops the search as Cancel at the question does; the window
// goes on painting and answering while the scan holds the thread.
TEST_F(ScanModeCommand, CancelInTheSearchWindowStopsTheSearch) {
    const char letter = BindDemo(FatType::Fat16);
    OpenFrame(false);
    doc->scanRequest.completeScan = true;
    script.Then<ConfirmDialog>([](ConfirmDialog& dialog) { dialog.accept(); });
    // Looks for the search window each time the scan lets events through, and clicks Cancel
    // in it once it is there.
    int stepsAtCancel = -1;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [this, &stepsAtCancel, &poll] {
        auto* search = frame->findChild<SearchProgressDialog*>();
        if (search == nullptr || search->CancelButton() == nullptr) return;
        poll.stop();
        stepsAtCancel = search->ProgressBar()->value();
        search->CancelButton()->click();
        EXPECT_TRUE(search->CancelRequested());
    });
    poll.start();
    Scan(letter);
    EXPECT_EQ(script.Pending(), 0u);
    EXPECT_GE(stepsAtCancel, 0);
    EXPECT_THAT(messages.Texts(), IsEmpty());
    EXPECT_NE(ListRow("Gone away.txt"), nullptr);  // what the walk found stays
    EXPECT_TRUE(frame->findChildren<SearchProgressDialog*>().isEmpty());
}

// A clock whose every reading takes a millisecond. The walk reads it once a folder, so it
// walks as slowly as on a slow card, whatever the machine.
class SlowClock : public ManualClock {
  public:
    std::time_t Now() override {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return ManualClock::Now();
    }
};

// A card with many folders: the walk's window paints its bar and its counts and answers
// while the walk holds the thread, and its Cancel stops the walk; what it found stays, and the
// drive is shown as partly scanned, never as holding no deleted files.
TEST_F(ScanModeCommand, CancelInTheWalkWindowStopsTheWalk) {
    constexpr int kFolders = 500;  // half a second at least
    FatImageBuilder b(FatType::Fat16);
    for (const char* folder : {"/A", "/BIG", "/Z"}) b.AddDirectory(folder);
    b.AddFile("/A/First.txt", PatternBytes(10));
    for (int i = 0; i < kFolders; ++i) {
        const std::string folder = "/BIG/S" + std::to_string(i);
        b.AddDirectory(folder);
        b.AddFile(folder + "/GONE.TXT", PatternBytes(10));
        b.DeleteFile(folder + "/GONE.TXT");
    }
    b.AddFile("/Z/Last.txt", PatternBytes(10));
    b.DeleteFile("/A/First.txt");
    b.DeleteFile("/Z/Last.txt");
    const std::string path = dir / "many-folders.img";
    b.WriteTo(path);
    std::string error;
    ASSERT_FALSE(doc->driveTable.BindSource(path, 'C', error).empty()) << error;
    OpenFrame(false);
    SlowClock clock;
    clock.SetAutoAdvance(1);  // a second passes at every reading: the counts show each time
    doc->SetClock(&clock);

    QString status, detail, mainStatus;
    int bar = 0;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* walk = frame->findChild<ScanProgressDialog*>();
        if (walk == nullptr || walk->ProgressBar()->value() < 1 || walk->DetailText().isEmpty())
            return;
        poll.stop();
        status = walk->StatusText();
        detail = walk->DetailText();
        mainStatus = frame->statusBar()->currentMessage();
        bar = walk->ProgressBar()->value();
        SaveScreenshot(*walk, QStringLiteral("walk-progress"));
        walk->CancelButton()->click();
    });
    poll.start();
    Scan('C');
    EXPECT_EQ(status.toStdString(), "Searching deleted files...");
    EXPECT_EQ(mainStatus.toStdString(), "Scanning C: many-folders.img...");
    EXPECT_THAT(detail.toStdString(), ::testing::MatchesRegex("[0-9]+ folders? read, [0-9]+ "
                                                              "deleted files? found so far"));
    EXPECT_GE(bar, 1);
    EXPECT_THAT(messages.Texts(), IsEmpty());
    EXPECT_TRUE(frame->findChildren<ScanProgressDialog*>().isEmpty());
    const std::vector<std::string> outline = TreeOutline();
    ASSERT_FALSE(outline.empty());
    EXPECT_THAT(outline.front(), HasSubstr("scan stopped"));
    EXPECT_EQ(TreeItem("Z"), nullptr);  // never read
    EXPECT_LT(outline.size(), static_cast<size_t>(kFolders));
    EXPECT_THAT(frame->driveStatus->text().toStdString(), HasSubstr("partly scanned"));
}

TEST(ProgressDialogs, TheTimeLeftFollowsThePaceOfTheBar) {
    ScanProgressDialog dialog;
    dialog.ShowNow();
    dialog.SetRange(0, 4);
    EXPECT_TRUE(dialog.TimeLeft().isEmpty());
    dialog.StepIt();  // at once: the pace is not known yet
    EXPECT_TRUE(dialog.TimeLeft().isEmpty()) << dialog.TimeLeft().toStdString();
    dialog.SetPos(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    dialog.StepIt();  // one of four in half a second: one and a half to go
    EXPECT_TRUE(dialog.TimeLeft().startsWith(QStringLiteral("About ")))
        << dialog.TimeLeft().toStdString();
    EXPECT_NE(dialog.CancelButton(), nullptr);  // the walk can be stopped
    EXPECT_TRUE(dialog.isModal());
}

// The search tells its time in its detail line ("Scan complete in 3 minutes"); a second
// estimate from the bar would contradict it.
TEST(ProgressDialogs, TheSearchShowsOneEstimate) {
    SearchProgressDialog dialog;
    dialog.ShowNow();
    dialog.SetRange(0, 30);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    dialog.StepIt();  // one of thirty in half a second: the bar's pace would say 15 s
    EXPECT_TRUE(dialog.TimeLeft().isEmpty()) << dialog.TimeLeft().toStdString();
}

// A folder removed with mdeltree whose own entry was then taken by a new file: only the
// complete scan finds its cluster. Its ".." names ARCHIVE, which has no deleted files of its
// own: the tree brings ARCHIVE back and shows the found folder in cyan inside it.
TEST_F(ScanModeCommand, WhatTheCompleteScanFindsHangsWhereItBelongs) {
    const std::string path = dir / "orphan.img";
    const MtoolsImage image = MtoolsImage::MakeFatImage(path, FatType::Fat16, 16);
    image.Mmd("/ARCHIVE");
    image.Mmd("/ARCHIVE/OLD");
    image.McopyBytes(JpegLikeBytes(2000, 6), "/ARCHIVE/OLD/Wedding photo.jpg");
    image.Mdeltree("/ARCHIVE/OLD");
    // An empty file takes the one slot of OLD and no cluster.
    image.McopyBytes({}, "/ARCHIVE/EMPTY.TXT");
    std::string error;
    ASSERT_FALSE(doc->driveTable.BindSource(path, 'C', error).empty()) << error;
    OpenFrame();
    doc->scanRequest.completeScan = true;
    Scan('C');
    const std::vector<std::string> outline = TreeOutline();
    ASSERT_GE(outline.size(), 3u);
    const std::string found = outline.back();
    ASSERT_TRUE(found.starts_with("    ") && found.ends_with(" [6]")) << found;  // two down
    EXPECT_TRUE(outline[outline.size() - 2].starts_with("  ARCHIVE "))
        << outline[outline.size() - 2];
    const std::string name = found.substr(4, found.size() - 8);
    EXPECT_EQ(ImageIndexOf(TreeItem(name)->icon(0), QIcon::Selected), IMAGE_FOUND_FOLDER_OPEN);

    frame->treeView->setCurrentItem(TreeItem("ARCHIVE"));
    EXPECT_THAT(ListRows(), ElementsAre(name + "|2000| [4]"));
    frame->treeView->setCurrentItem(TreeItem(name));
    EXPECT_THAT(ListRows(), ElementsAre("Wedding photo.jpg|2000|good [2]"));
    SaveScreenshot(*frame, QStringLiteral("complete-scan-placed"));
}

// ---- The scans' dialogs --------------------------------------------------------------------

TEST(ConfirmDialog, ContinueIsOneCancelAndEscAreZero) {
    ConfirmDialog dialog(QStringLiteral("The program will now search for more files."));
    EXPECT_EQ(dialog.MessageText().toStdString(), "The program will now search for more files.");
    dialog.show();
    dialog.accept();
    EXPECT_EQ(dialog.answer, 1);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.answer, 0);
    dialog.show();
    dialog.answer = 1;
    dialog.reject();
    EXPECT_EQ(dialog.answer, 0);
}

TEST(ProgressDialogs, TextsAndTheBarShowAtOnce) {
    ScanProgressDialog dialog;
    dialog.ShowNow();
    dialog.SetRange(0, 2);
    dialog.SetStep(1);
    dialog.SetPos(0);
    dialog.SetStatusText("Searching deleted files...");
    dialog.StepIt();
    EXPECT_EQ(dialog.StatusText().toStdString(), "Searching deleted files...");
    EXPECT_TRUE(dialog.DetailText().isEmpty());
    EXPECT_EQ(dialog.ProgressBar()->maximum(), 2);
    EXPECT_EQ(dialog.ProgressBar()->value(), 1);
    dialog.StepIt();
    EXPECT_EQ(dialog.ProgressBar()->value(), 2);
}

// Neither scan window is closed by Esc or its close box: only its scan takes it down. Esc
// asks the scan to stop, as Cancel does; the close box does nothing.
TEST(ProgressDialogs, EscStopsTheWalkAndLeavesItsWindowToTheScan) {
    ScanProgressDialog dialog;
    dialog.ShowNow();
    dialog.close();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.CancelRequested());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.CancelRequested());
}

TEST(ProgressDialogs, EscStopsTheSearchAndLeavesItsWindowToTheScan) {
    SearchProgressDialog dialog;
    dialog.ShowNow();
    dialog.SetRange(0, 30);
    dialog.SetStatusText("Searching more files...");
    dialog.SetDetailText("Scan complete in 3 minutes");
    for (int i = 0; i < 12; ++i) dialog.StepIt();
    SaveScreenshot(dialog, QStringLiteral("search-progress"));
    dialog.close();
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.CancelRequested());
    EXPECT_EQ(dialog.DetailText().toStdString(), "Scan complete in 3 minutes");
}

TEST(ProgressDialogs, WidgetSeamHandsOutTheDialogsAndRunsTheQuestion) {
    QWidget mainWindow;
    ModalScript script;
    WidgetScanDialogs dialogs(&mainWindow, script.Runner());
    {
        std::unique_ptr<ProgressWindow> scan = dialogs.CreateScanProgress();
        auto* widget = dynamic_cast<ScanProgressDialog*>(scan.get());
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->isVisible());
        scan->SetRange(0, 5);
        scan->SetStep(1);
        scan->SetStatusText("Searching deleted files...");
        for (int i = 0; i < 2; ++i) scan->StepIt();
        SaveScreenshot(*widget, QStringLiteral("scan-progress"));
    }
    {
        std::unique_ptr<WaitNotice> wait = dialogs.CreateWaitNotice();
        auto* widget = dynamic_cast<WaitDialog*>(wait.get());
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->isVisible());
        EXPECT_NE(
            widget->findChild<QLabel*>()->text().indexOf(QStringLiteral("Please wait a moment")),
            -1);
    }
    script.Then<ConfirmDialog>([](ConfirmDialog& dialog) { dialog.accept(); });
    script.Then<ConfirmDialog>([](ConfirmDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(dialogs.Confirm("Continue?"), 1);
    EXPECT_EQ(dialogs.Confirm("Continue?"), 0);
}

TEST(MessageBoxes, InformationOrWarningWithOneOkButton) {
    MessageBoxSink sink;
    const auto report =
        sink.MakeBox("File(s) were recovered to:\n/home/ann/out", MB_ICONINFORMATION);
    EXPECT_EQ(report->icon(), QMessageBox::Information);
    EXPECT_EQ(report->text().toStdString(), "File(s) were recovered to:\n/home/ann/out");
    EXPECT_EQ(report->windowTitle().toStdString(), "Varnel 1.04");
    EXPECT_EQ(report->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(sink.MakeBox("Invalid Path.", MB_ICONEXCLAMATION)->icon(), QMessageBox::Warning);
}

// ---- About and help ------------------------------------------------------------------------

TEST(AboutDialog, ShowsTheNameTheVersionTheLicenceAndQt) {
    AboutDialog dialog;
    std::vector<std::string> texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (!label->text().isEmpty()) texts.push_back(label->text().toStdString());
    // The licence said in the box itself: a README the user does not have is no answer.
    EXPECT_THAT(texts, ElementsAre("Varnel", "Version 1.04",
                                   "No licence has been chosen yet: the authors keep all rights.",
                                   HasSubstr(std::string("running on Qt ") + qVersion())));
}

class HelpTopics : public FrameFixture {};

// F1 hands the help file to the desktop's browser; with no browser, or no file, the help
// opens inside the program, from the file or from the copy built in.
TEST_F(HelpTopics, OpensTheHelpFileElseShowsItInsideTheProgram) {
    OpenFrame();
    std::vector<QUrl> opened;
    bool browserThere = false;
    frame->urlOpener = [&](const QUrl& url) {
        opened.push_back(url);
        return browserThere;
    };
    QString shown;
    const auto expectHelpWindow = [&] {
        script.Then<HelpWindow>([&shown](HelpWindow& window) {
            shown = window.browser->toPlainText();
            window.reject();
        });
    };
    frame->helpFile = QString::fromStdString(dir / "varnel.html");
    expectHelpWindow();
    frame->Action(ID_HELP_TOPICS)->trigger();
    EXPECT_THAT(opened, IsEmpty());
    EXPECT_THAT(shown.toStdString(), HasSubstr("exFAT"));
    EXPECT_THAT(messages.Texts(), IsEmpty());

    frame->helpFile = QStringLiteral(VARNEL_SOURCE_DIR "/src/ui/varnel.html");
    shown.clear();
    expectHelpWindow();
    frame->Action(ID_HELP_TOPICS)->trigger();
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_THAT(shown.toStdString(), HasSubstr("Keep folder structure"));
    // It tells of the drive list, not of a button per drive that the toolbar no longer has.
    EXPECT_THAT(shown.toStdString(), HasSubstr("Scan for deleted files"));
    EXPECT_THAT(shown.toStdString(), ::testing::Not(HasSubstr("drive's button")));
    EXPECT_EQ(script.Pending(), 0u);
    opened.clear();
    browserThere = true;

    frame->helpFile = QStringLiteral(VARNEL_SOURCE_DIR "/src/ui/varnel.html");
    frame->Action(ID_HELP_TOPICS)->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(frame->helpFile));
    EXPECT_TRUE(HelpFilePath().endsWith(QStringLiteral("/varnel.html")));
}

TEST(HelpFile, IsCopiedBesideTheProgram) {
    EXPECT_TRUE(QFileInfo(QStringLiteral(VARNEL_GUI_DIR "/varnel.html")).isFile());
}

TEST_F(HelpTopics, AboutRunsItsDialog) {
    OpenFrame();
    script.Then<AboutDialog>([](AboutDialog& dialog) { dialog.accept(); });
    frame->Action(ID_APP_ABOUT)->trigger();
    EXPECT_EQ(script.Shown(), 1);
}

}  // namespace
