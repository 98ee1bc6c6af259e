#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "FrameFixture.h"
#include "app/AnyVolume.h"
#include "exfat/ExfatVolume.h"
#include "fat/Fat32Volume.h"
#include "fat/FatVolume.h"
#include "fixtures/DfxmlObjects.h"
#include "fixtures/FaultFile.h"
#include "fixtures/FileBytes.h"
#include "fixtures/LoopDevice.h"
#include "fixtures/MtoolsImage.h"
#include "fixtures/ToolProcess.h"
#include "recover/RecoverSummary.h"
#include "scan/FoundEntryArray.h"
#include "ui/CommandIds.h"
#include "ui/DestinationDialog.h"
#include "ui/DirectoryTree.h"
#include "ui/FileList.h"
#include "ui/RecoverProgressDialog.h"
#include "ui/RecoverResultDialog.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

struct RecoverCase {
    const char* label;
    FatType type;
};

void PrintTo(const RecoverCase& c, std::ostream* os) {
    *os << c.label;
}

// The window's recovery ends in its result window; the tests read what it says.
class RecoverWindows : public FrameFixture {
  protected:
    // The result window that ends the run: its counts and problems are kept for the test.
    void ExpectResult() {
        script.Then<RecoverResultDialog>([this](RecoverResultDialog& dialog) {
            counts = dialog.counts->text().toStdString();
            problems.clear();
            for (int row = 0; row < dialog.problemList->count(); ++row)
                problems.push_back(dialog.problemList->item(row)->text().toStdString());
            resultDestination = dialog.destinationPath.toStdString();
            dialog.accept();
        });
    }

    // A card whose deleted file lies far behind a filler, so that the scan reads none of its
    // clusters.
    static void MakeFarAwayImage(const std::string& path, FatType type, int mib) {
        const MtoolsImage image = MtoolsImage::MakeFatImage(path, type, mib);
        image.McopyBytes(PatternBytes(600 * 1024, 3), "/Filler.bin");
        image.McopyBytes(PatternBytes(3000, 4), "/Far away.txt");
        image.Mdel("/Far away.txt");
    }

    // Cuts the image short 256 KiB into the scanned volume's data area, before the far file.
    void CutShortAfterTheFirstData(const std::string& path) {
        const uint64_t dataStart = doc->WithVolume(
            [](const auto& volume) {
                return uint64_t{volume.firstDataSector} * volume.bytesPerSector;
            },
            [] { return uint64_t{0}; });
        std::filesystem::resize_file(path, dataStart + 256 * 1024);
    }

    // Selects every row and recovers it into `out`; the result window is recorded.
    void RecoverEveryRowInto(const std::string& out) {
        frame->Action(ID_SELECT_ALL)->trigger();
        script.Then<DestinationDialog>([out](DestinationDialog& dialog) {
            dialog.pathEdit->setText(QString::fromStdString(out));
            dialog.accept();
        });
        ExpectResult();
        frame->Action(ID_RECOVER_SELECTED)->trigger();
    }

    std::string counts;
    std::vector<std::string> problems;
    std::string resultDestination;
};

class Recover : public RecoverWindows, public ::testing::WithParamInterface<RecoverCase> {
  protected:
    void SetUp() override {
        drive = BindDemo(GetParam().type);
        OpenFrame();
        Scan(drive);
        messages.messages.clear();
    }
    void Select(const std::vector<std::string>& names) {
        frame->listView->clearSelection();
        for (const std::string& name : names) {
            QTreeWidgetItem* row = ListRow(name);
            ASSERT_NE(row, nullptr) << name;
            row->setSelected(true);
        }
    }
    // The user types `path` into the destination dialog and presses OK.
    void ChooseDestination(const std::string& path) {
        script.Then<DestinationDialog>([path](DestinationDialog& dialog) {
            dialog.pathEdit->setText(QString::fromStdString(path));
            dialog.accept();
        });
    }
    void PressRecover() { frame->Action(ID_RECOVER_BUTTON)->trigger(); }
    char drive = 0;
};

// A selected directory brings its files under its own name; files go straight in.
TEST_P(Recover, SelectedFilesAndDirectoriesAreWrittenWithTheirTree) {
    const std::string out = dir / "out/new";  // neither folder exists yet
    Select({"Gone away.txt", "Photos"});
    ChooseDestination(out);
    ExpectResult();
    PressRecover();
    EXPECT_EQ(script.Pending(), 0u);
    EXPECT_THAT(messages.Texts(), IsEmpty());
    EXPECT_EQ(counts, "2 recovered, 0 incomplete, 0 skipped, 0 failed");
    EXPECT_THAT(problems, IsEmpty());
    EXPECT_EQ(resultDestination, out);
    EXPECT_EQ(ReadFileBytes(out + "/Gone away.txt"), DemoFileBytes("Gone away.txt"));
    EXPECT_EQ(ReadFileBytes(out + "/Photos/Beach.jpg"), DemoFileBytes("Beach.jpg"));
    // The list shows the same directory again.
    EXPECT_THAT(ListRows(),
                ElementsAre("Gone away.txt|3000|good [2]", "Docs|5700| [3]", "Photos|9000| [4]"));
}

TEST_P(Recover, FilesOfASubdirectoryAndASecondRunIntoTheSameFolder) {
    const std::string out = dir / "saved";
    frame->treeView->setCurrentItem(TreeItem("Photos"));
    frame->Action(ID_SELECT_ALL)->trigger();
    ChooseDestination(out);
    ExpectResult();
    PressRecover();
    EXPECT_EQ(counts, "1 recovered, 0 incomplete, 0 skipped, 0 failed");
    EXPECT_EQ(ReadFileBytes(out + "/Photos/Beach.jpg"), DemoFileBytes("Beach.jpg"));
    EXPECT_THAT(ListRows(), ElementsAre("Beach.jpg|9000|good [2]"));

    frame->Action(ID_SELECT_ALL)->trigger();
    ChooseDestination(out);
    ExpectResult();
    PressRecover();
    EXPECT_EQ(counts, "0 recovered, 0 incomplete, 1 skipped, 0 failed");
    EXPECT_THAT(problems,
                ElementsAre("/Photos/Beach.jpg: not recovered: a file of that name already exists",
                            "Some files were not saved: files of the same names are already in\n" +
                                out + "\nRecover them into an empty folder."));
}

// Files picked one by one in the flat view, from three folders, land in those folders: the
// destination's "Keep folder structure" is on at first. Off, they land side by side.
TEST_P(Recover, FilesPickedInTheFlatViewKeepTheirFolders) {
    frame->Action(ID_FLAT_VIEW)->setChecked(true);
    const std::vector<std::string> picked = {"Report 2024.txt", "Draft.txt", "Beach.jpg"};
    Select(picked);
    const std::string kept = dir / "kept";
    script.Then<DestinationDialog>([kept](DestinationDialog& dialog) {
        EXPECT_TRUE(dialog.keepFoldersBox->isChecked());
        dialog.pathEdit->setText(QString::fromStdString(kept));
        dialog.accept();
    });
    ExpectResult();
    PressRecover();
    EXPECT_EQ(counts, "3 recovered, 0 incomplete, 0 skipped, 0 failed");
    EXPECT_EQ(ReadFileBytes(kept + "/Docs/Report 2024.txt"), DemoFileBytes("Report 2024.txt"));
    EXPECT_EQ(ReadFileBytes(kept + "/Docs/Old/Draft.txt"), DemoFileBytes("Draft.txt"));
    EXPECT_EQ(ReadFileBytes(kept + "/Photos/Beach.jpg"), DemoFileBytes("Beach.jpg"));

    Select(picked);
    const std::string flat = dir / "flat";
    script.Then<DestinationDialog>([flat](DestinationDialog& dialog) {
        dialog.keepFoldersBox->setChecked(false);
        dialog.pathEdit->setText(QString::fromStdString(flat));
        dialog.accept();
    });
    ExpectResult();
    PressRecover();
    EXPECT_EQ(ReadFileBytes(flat + "/Draft.txt"), DemoFileBytes("Draft.txt"));
    EXPECT_EQ(ReadFileBytes(flat + "/Beach.jpg"), DemoFileBytes("Beach.jpg"));
}

// The first destination offered is a new folder under ~/Recovered named after the drive and
// the day; once one was accepted, it is offered next time, also after a restart.
TEST_P(Recover, TheDestinationFieldOffersANewFolderThenTheLastDestination) {
    QString offered;
    const std::string out = dir / "chosen";
    Select({"Gone away.txt"});
    script.Then<DestinationDialog>([&](DestinationDialog& dialog) {
        offered = dialog.pathEdit->text();
        EXPECT_EQ(dialog.pathEdit->selectedText(), offered);  // typing replaces it
        dialog.pathEdit->setText(QString::fromStdString(out));
        dialog.accept();
    });
    ExpectResult();
    PressRecover();
    const QString day = QDate::currentDate().toString(Qt::ISODate);
    EXPECT_TRUE(offered.startsWith(QDir::homePath() + QStringLiteral("/Recovered/")))
        << offered.toStdString();
    EXPECT_TRUE(offered.endsWith(QLatin1Char('-') + day)) << offered.toStdString();

    MakeDocument();
    drive = BindDemo(GetParam().type);
    OpenFrame();
    Scan(drive);
    Select({"Gone away.txt"});
    script.Then<DestinationDialog>([&](DestinationDialog& dialog) {
        offered = dialog.pathEdit->text();
        dialog.reject();
    });
    PressRecover();
    EXPECT_EQ(offered.toStdString(), out);
}

TEST_P(Recover, NothingSelectedAsksNothing) {
    PressRecover();
    EXPECT_EQ(script.Shown(), 0);
    EXPECT_THAT(messages.Texts(), ElementsAre("No files are selected."));
}

TEST_P(Recover, CancelInTheDestinationDialogWritesNothing) {
    Select({"Gone away.txt"});
    script.Then<DestinationDialog>([](DestinationDialog& dialog) { dialog.reject(); });
    PressRecover();
    EXPECT_EQ(script.Shown(), 1);  // no result window: nothing was recovered
    EXPECT_THAT(messages.Texts(), IsEmpty());
}

// A refused path keeps the dialog open with its message; the user then corrects it.
TEST_P(Recover, ARefusedDestinationKeepsTheDialogUntilAGoodOne) {
    const std::string out = dir / "good";
    Select({"Gone away.txt"});
    script.Then<DestinationDialog>([out](DestinationDialog& dialog) {
        dialog.pathEdit->setText(QStringLiteral("relative/path"));
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        dialog.pathEdit->setText(QString::fromStdString(out));
        dialog.accept();
    });
    ExpectResult();
    PressRecover();
    EXPECT_THAT(messages.Texts(), ElementsAre("Please select a path."));
    EXPECT_TRUE(std::filesystem::exists(out + "/Gone away.txt"));
}

// The scanned image itself is never a destination.
TEST_P(Recover, TheScannedSourceIsRefused) {
    Select({"Gone away.txt"});
    script.Then<DestinationDialog>([this](DestinationDialog& dialog) {
        dialog.pathEdit->setText(QString::fromStdString(images.back()));
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        dialog.reject();
    });
    PressRecover();
    EXPECT_THAT(messages.Texts(),
                ElementsAre("You cannot save the files to the drive where they were located."));
}

// "Recover all": the whole drive with its tree, in one go, then "Open folder".
TEST_P(Recover, RecoverAllRebuildsTheTreeAndOpensTheFolder) {
    const std::string out = dir / "card";
    ChooseDestination(out);
    std::vector<QUrl> opened;
    frame->urlOpener = [&opened](const QUrl& url) {
        opened.push_back(url);
        return true;
    };
    script.Then<RecoverResultDialog>([this](RecoverResultDialog& dialog) {
        counts = dialog.counts->text().toStdString();
        SaveScreenshot(dialog,
                       QStringLiteral("recover-result-") + QString::fromLatin1(GetParam().label));
        dialog.openFolderButton->click();
        dialog.accept();
    });
    frame->Action(ID_RECOVER_ALL)->trigger();
    EXPECT_EQ(script.Pending(), 0u);
    EXPECT_EQ(counts, "4 recovered, 0 incomplete, 0 skipped, 0 failed");
    for (const char* path :
         {"/Gone away.txt", "/Docs/Report 2024.txt", "/Docs/Old/Draft.txt", "/Photos/Beach.jpg"}) {
        const std::string name = std::filesystem::path(path).filename();
        EXPECT_EQ(ReadFileBytes(out + path), DemoFileBytes(name)) << path;
    }
    EXPECT_THAT(opened, ElementsAre(QUrl::fromLocalFile(QString::fromStdString(out))));
}

// "Save report..." writes the run's JSON report where the user chooses, never onto the
// scanned image.
TEST_P(Recover, TheResultWindowSavesTheRunsReport) {
    const std::string out = dir / "reported";
    const std::string reportPath = dir / "run.json";
    std::vector<std::string> answers = {images.back(), reportPath};
    std::vector<std::string> suggested;
    frame->askSavePath = [&](const std::string& suggestion) {
        suggested.push_back(suggestion);
        const std::string answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    };
    ChooseDestination(out);
    script.Then<RecoverResultDialog>([](RecoverResultDialog& dialog) {
        dialog.saveReportButton->click();  // the image itself: refused
        dialog.saveReportButton->click();
        dialog.accept();
    });
    frame->Action(ID_RECOVER_ALL)->trigger();
    EXPECT_EQ(script.Pending(), 0u);
    EXPECT_THAT(suggested, ElementsAre(out + "/varnel-report.json", out + "/varnel-report.json"));
    EXPECT_THAT(
        messages.Texts(),
        ElementsAre("The report cannot be saved to the drive where the files were located."));

    std::ifstream in(reportPath);
    const nlohmann::json report = nlohmann::json::parse(in);
    EXPECT_EQ(report["destination"], out);
    EXPECT_EQ(report["options"]["all"], true);
    EXPECT_EQ(report["summary"]["recovered"], 4);
    ASSERT_EQ(report["files"].size(), 4u);
    for (const auto& file : report["files"]) {
        EXPECT_EQ(file["result"], "recovered") << file["source"];
        EXPECT_EQ(file["sha256"].get<std::string>().size(), 64u) << file["source"];
    }
}

// A report saved under a name ending in .xml is the run's DFXML: valid against the schema of
// its elements, one fileobject per file with the SHA-256 the JSON report gives it.
TEST_P(Recover, TheResultWindowSavesTheReportAsDfxmlForAnXmlName) {
    const std::string out = dir / "reported";
    const std::string jsonPath = dir / "run.json";
    const std::string xmlPath = dir / "run.xml";
    std::vector<std::string> answers = {jsonPath, xmlPath};
    frame->askSavePath = [&](const std::string&) {
        const std::string answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    };
    ChooseDestination(out);
    script.Then<RecoverResultDialog>([](RecoverResultDialog& dialog) {
        dialog.saveReportButton->click();
        dialog.saveReportButton->click();
        dialog.accept();
    });
    frame->Action(ID_RECOVER_ALL)->trigger();
    EXPECT_EQ(script.Pending(), 0u);
    EXPECT_THAT(messages.Texts(), IsEmpty());

    EXPECT_EQ(DfxmlSchemaErrors(xmlPath), "");
    std::ifstream xml(xmlPath);
    const std::vector<DfxmlObject> objects =
        ParseDfxmlObjects(std::string(std::istreambuf_iterator<char>(xml), {}));
    std::ifstream json(jsonPath);
    const nlohmann::json report = nlohmann::json::parse(json);
    ASSERT_EQ(report["files"].size(), 4u);
    for (const auto& file : report["files"]) {
        const std::string source = file["source"];
        const auto object = std::find_if(objects.begin(), objects.end(),
                                         [&](const auto& o) { return "/" + o.filename == source; });
        ASSERT_NE(object, objects.end()) << source;
        EXPECT_EQ(object->sha256, file["sha256"]) << source;
        EXPECT_TRUE(object->unallocated) << source;
    }
}

// Cancel in the progress window stops the run at once; what was written stays.
TEST_P(Recover, CancelStopsTheRunAndTheResultSaysSo) {
    const std::string out = dir / "stopped";
    ChooseDestination(out);
    bool stoppedSaid = false;
    script.Then<RecoverResultDialog>([this, &stoppedSaid](RecoverResultDialog& dialog) {
        counts = dialog.counts->text().toStdString();
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            stoppedSaid = stoppedSaid || label->text().contains(QStringLiteral("was stopped"));
        dialog.accept();
    });
    // The click lands while the window processes its events before the first file.
    QTimer::singleShot(0, [this] {
        auto* progress = frame->findChild<RecoverProgressDialog*>();
        ASSERT_NE(progress, nullptr);
        EXPECT_TRUE(progress->isVisible());
        SaveScreenshot(*progress,
                       QStringLiteral("recover-progress-") + QString::fromLatin1(GetParam().label));
        progress->cancelButton->click();
    });
    frame->Action(ID_RECOVER_ALL)->trigger();
    EXPECT_TRUE(stoppedSaid);
    // The file being written when the click came is kept as incomplete; no other is started.
    EXPECT_EQ(counts, "0 recovered, 1 incomplete, 0 skipped, 0 failed");
    EXPECT_FALSE(std::filesystem::exists(out + "/Gone away.txt"));
    EXPECT_FALSE(std::filesystem::exists(out + "/Docs"));
}

INSTANTIATE_TEST_SUITE_P(Types, Recover,
                         ::testing::Values(RecoverCase{"Fat12", FatType::Fat12},
                                           RecoverCase{"Fat16", FatType::Fat16},
                                           RecoverCase{"Fat32", FatType::Fat32}),
                         [](const auto& testCase) { return std::string(testCase.param.label); });

// A file whose data can no longer be read (the image was cut short after the scan, before
// the file's clusters): it cannot be undeleted and leaves the list.
class RecoverUnreadable : public RecoverWindows,
                          public ::testing::WithParamInterface<RecoverCase> {};

TEST_P(RecoverUnreadable, FileThatCannotBeReadLeavesTheList) {
    const std::string path = dir / "far.img";
    MakeFarAwayImage(path, GetParam().type, GetParam().type == FatType::Fat32 ? 40 : 16);
    std::string error;
    ASSERT_FALSE(doc->driveTable.BindSource(path, 'D', error).empty()) << error;
    OpenFrame();
    Scan('D');
    ASSERT_THAT(ListRows(), ElementsAre("Far away.txt|3000|good [2]"));

    CutShortAfterTheFirstData(path);
    RecoverEveryRowInto(dir / "out");
    EXPECT_THAT(messages.Texts(), IsEmpty());
    EXPECT_EQ(counts, "0 recovered, 1 incomplete, 0 skipped, 0 failed");
    EXPECT_THAT(problems, ElementsAre(HasSubstr("/Far away.txt: partly recovered"),
                                      "Some files could not be recovered.",
                                      HasSubstr("Some sectors could not be read")));
    EXPECT_THAT(ListRows(), IsEmpty());
}

// A card that goes while its scan is on screen (here: its medium shrinks to the first
// sectors): the window marks the drive removed and keeps its results, and recovering from it
// reports what could not be read.
TEST_F(RecoverWindows, ADeviceThatGoesWhileItsScanIsShownReportsWhatItCouldNotRead) {
    const std::string path = dir / "card.img";
    MakeFarAwayImage(path, FatType::Fat16, 16);
    LoopDevice loop(path);
    if (loop.device.empty()) GTEST_SKIP() << "cannot attach a loop device here (root needed)";
    std::string error;
    ASSERT_FALSE(doc->driveTable.BindSource(loop.device, 'D', error).empty()) << error;
    OpenFrame();
    Scan('D');
    ASSERT_THAT(ListRows(), ElementsAre("Far away.txt|3000|good [2]"));
    frame->deviceWatch->Check();  // the devices as they are now

    CutShortAfterTheFirstData(path);
    RunToolOrFail({"losetup", "-c", loop.device});
    frame->deviceWatch->Check();
    ASSERT_NE(frame->Action(ID_DRIVE_A + 3), nullptr);
    EXPECT_THAT(frame->Action(ID_DRIVE_A + 3)->iconText().toStdString(),
                ::testing::EndsWith("(removed)"));
    ASSERT_THAT(ListRows(), ElementsAre("Far away.txt|3000|good [2]"));

    RecoverEveryRowInto(dir / "out");
    EXPECT_EQ(counts, "0 recovered, 1 incomplete, 0 skipped, 0 failed");
    EXPECT_THAT(problems, ::testing::Contains(HasSubstr("Some sectors could not be read")));
}

// A card with a bad sector in a file: the window names the file with its unreadable bytes and
// where they lie, and the file stays in the list, since the rest of it was read.
TEST_F(RecoverWindows, AFileWithAnUnreadableSectorStaysAndItsBytesAreNamed) {
    const std::string path = dir / "card.img";
    MakeFarAwayImage(path, FatType::Fat16, 16);
    std::string error;
    ASSERT_FALSE(doc->driveTable.BindSource(path, 'D', error).empty()) << error;
    OpenFrame();
    Scan('D');
    ASSERT_THAT(ListRows(), ElementsAre("Far away.txt|3000|good [2]"));
    uint64_t firstSector = 0;
    const FoundEntryArray& found = *doc->CurrentEntries();
    for (int i = 0; i < found.GetSize(); ++i)
        if (found[i].size == 3000) firstSector = found[i].firstSector;
    ASSERT_NE(firstSector, 0u);

    FaultPattern pattern;
    pattern.badSectors = {{firstSector + 2, firstSector + 2}};
    FaultFile fault(path, dir / "fault", pattern);
    if (!fault.Served()) GTEST_SKIP() << "needs root, /dev/fuse and python3-fusepy";
    ASSERT_FALSE(doc->driveTable.BindSource(fault.Path().string(), 'E', error).empty()) << error;
    Scan('E');
    ASSERT_THAT(ListRows(), ElementsAre("Far away.txt|3000|good [2]"));
    RecoverEveryRowInto(dir / "out");
    EXPECT_EQ(counts, "0 recovered, 1 incomplete, 0 skipped, 0 failed");
    EXPECT_THAT(problems,
                ::testing::Contains(HasSubstr(
                    "/Far away.txt: partly recovered: 1 sector unreadable, written as zeros (512 "
                    "bytes unreadable: bytes 1,024 to 1,535 (sector " +
                    GroupedNumber(firstSector + 2) + "))")));
    EXPECT_THAT(ListRows(), ElementsAre("Far away.txt|3000|good [2]"));
}

INSTANTIATE_TEST_SUITE_P(Types, RecoverUnreadable,
                         ::testing::Values(RecoverCase{"Fat16", FatType::Fat16},
                                           RecoverCase{"Fat32", FatType::Fat32}),
                         [](const auto& testCase) { return std::string(testCase.param.label); });

// Recover all leaves out, as the command line does, a file whose clusters now hold one byte
// value throughout, and the result window says how many.
class RecoverLost : public FrameFixture {};

TEST_F(RecoverLost, RecoverAllLeavesOutLostFilesAndSaysHowMany) {
    const std::string path = dir / "card.img";
    const MtoolsImage image = MtoolsImage::MakeFatImage(path, FatType::Fat16, 16);
    image.McopyBytes(std::vector<uint8_t>(20000, 0), "/Zeros.jpg");
    image.McopyBytes(PatternBytes(3000, 7), "/Kept.bin");
    image.Mdel("/Zeros.jpg");
    image.Mdel("/Kept.bin");
    std::string error;
    ASSERT_FALSE(doc->driveTable.BindSource(path, 'E', error).empty()) << error;
    OpenFrame();
    Scan('E');
    const std::string out = dir / "out";
    script.Then<DestinationDialog>([out](DestinationDialog& dialog) {
        dialog.pathEdit->setText(QString::fromStdString(out));
        dialog.accept();
    });
    std::string counts;
    QStringList problems;
    script.Then<RecoverResultDialog>([&](RecoverResultDialog& dialog) {
        counts = dialog.counts->text().toStdString();
        for (int i = 0; i < dialog.problemList->count(); ++i)
            problems << dialog.problemList->item(i)->text();
        dialog.accept();
    });
    frame->Action(ID_RECOVER_ALL)->trigger();
    EXPECT_EQ(script.Pending(), 0u);
    EXPECT_EQ(counts, "1 recovered, 0 incomplete, 0 skipped, 0 failed");
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(out))
        written.push_back(entry.path().filename().string());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].find("ero"), std::string::npos) << written[0];
    EXPECT_THAT(problems.join('\n').toStdString(),
                HasSubstr("1 file rated lost left out: the clusters hold only one byte value"));
}

}  // namespace
