#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "FrameFixture.h"
#include "fixtures/MtoolsImage.h"
#include "ui/CDaoListView.h"
#include "ui/CDaoTreeView.h"
#include "ui/CDestDirDialog.h"
#include "ui/CommandIds.h"
#include "volume/Fat32Volume.h"
#include "volume/FatVolume.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct RecoverCase {
    const char* label;
    FatType type;
};

void PrintTo(const RecoverCase& c, std::ostream* os) {
    *os << c.label;
}

class Recover : public FrameFixture, public ::testing::WithParamInterface<RecoverCase> {
  protected:
    void SetUp() override {
        drive = BindDemo(GetParam().type);
        OpenFrame();
        Scan(drive);
        messages.messages.clear();
    }
    void Select(const std::vector<std::string>& names) {
        frame->m_pListView->clearSelection();
        for (const std::string& name : names) {
            QTreeWidgetItem* row = ListRow(name);
            ASSERT_NE(row, nullptr) << name;
            row->setSelected(true);
        }
    }
    // The user types `path` into the destination dialog and presses OK.
    void ChooseDestination(const std::string& path) {
        script.Then<CDestDirDialog>([path](CDestDirDialog& dialog) {
            EXPECT_TRUE(dialog.m_pPathField->text().isEmpty());
            dialog.m_pPathField->setText(QString::fromStdString(path));
            dialog.accept();
        });
    }
    void PressRecover() { frame->Action(ID_RECOVER_BUTTON)->trigger(); }

    char drive = 0;
};

TEST_P(Recover, SelectedFilesAreWrittenAndDirectoriesReported) {
    const std::string out = dir / "out/new";  // neither folder exists yet
    Select({"Gone away.txt", "Photos"});
    ChooseDestination(out);
    PressRecover();
    EXPECT_EQ(script.Pending(), 0u);
    EXPECT_THAT(messages.Texts(),
                ElementsAre("File(s) were recovered to:\n" + out,
                            "Directories cannot be recovered. Please select the files inside "
                            "the directory."));
    EXPECT_EQ(ReadBytes(out + "/Gone away.txt"), DemoFileBytes("Gone away.txt"));
    EXPECT_EQ(doc->m_strDestination, out);
    // The list shows the same directory again.
    EXPECT_THAT(ListRows(),
                ElementsAre("Gone away.txt|3000|good [2]", "Docs|| [3]", "Photos|| [4]"));
}

TEST_P(Recover, FilesOfASubdirectoryAndASecondRunIntoTheSameFolder) {
    const std::string out = dir / "saved";
    frame->m_pTreeView->setCurrentItem(TreeItem("Photos"));
    frame->Action(ID_SELECT_ALL)->trigger();
    ChooseDestination(out);
    PressRecover();
    EXPECT_THAT(messages.Texts(), ElementsAre("File(s) were recovered to:\n" + out));
    EXPECT_EQ(ReadBytes(out + "/Beach.jpg"), DemoFileBytes("Beach.jpg"));
    EXPECT_THAT(ListRows(), ElementsAre("Beach.jpg|9000|good [2]"));

    messages.messages.clear();
    frame->Action(ID_SELECT_ALL)->trigger();
    ChooseDestination(out);
    PressRecover();
    EXPECT_THAT(messages.Texts(), ElementsAre("File(s) of the same name already exist in\n" + out));
}

TEST_P(Recover, NothingSelectedAsksNothing) {
    PressRecover();
    EXPECT_EQ(script.Shown(), 0);
    EXPECT_THAT(messages.Texts(), ElementsAre("No files are selected."));
}

TEST_P(Recover, CancelInTheDestinationDialogWritesNothing) {
    Select({"Gone away.txt"});
    script.Then<CDestDirDialog>([](CDestDirDialog& dialog) { dialog.reject(); });
    PressRecover();
    EXPECT_TRUE(doc->m_bDestinationCancelled);
    EXPECT_THAT(messages.Texts(), IsEmpty());
}

// A refused path keeps the dialog open with its message; the user then corrects it.
TEST_P(Recover, ARefusedDestinationKeepsTheDialogUntilAGoodOne) {
    const std::string out = dir / "good";
    Select({"Gone away.txt"});
    script.Then<CDestDirDialog>([out](CDestDirDialog& dialog) {
        dialog.m_pPathField->setText(QStringLiteral("relative/path"));
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        dialog.m_pPathField->setText(QString::fromStdString(out));
        dialog.accept();
    });
    PressRecover();
    EXPECT_THAT(messages.Texts(),
                ElementsAre("Please select a path.", "File(s) were recovered to:\n" + out));
    EXPECT_TRUE(std::filesystem::exists(out + "/Gone away.txt"));
}

// The scanned image itself is never a destination.
TEST_P(Recover, TheScannedSourceIsRefused) {
    Select({"Gone away.txt"});
    script.Then<CDestDirDialog>([this](CDestDirDialog& dialog) {
        dialog.m_pPathField->setText(QString::fromStdString(images.back()));
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        dialog.reject();
    });
    PressRecover();
    EXPECT_THAT(messages.Texts(),
                ElementsAre("You cannot save the files to the drive where they were located."));
}

INSTANTIATE_TEST_SUITE_P(Types, Recover,
                         ::testing::Values(RecoverCase{"Fat12", FatType::Fat12},
                                           RecoverCase{"Fat16", FatType::Fat16},
                                           RecoverCase{"Fat32", FatType::Fat32}),
                         [](const auto& testCase) { return std::string(testCase.param.label); });

// A file whose data can no longer be read (the image was cut short after the scan, before
// the file's clusters): it cannot be undeleted and leaves the list.
class RecoverUnreadable : public FrameFixture, public ::testing::WithParamInterface<RecoverCase> {};

TEST_P(RecoverUnreadable, FileThatCannotBeReadLeavesTheList) {
    const std::string path = dir / "far.img";
    const MtoolsImage image = MtoolsImage::MakeFatImage(
        path, GetParam().type, GetParam().type == FatType::Fat32 ? 40 : 16);
    // The filler keeps the deleted file's data far from everything that the scan reads.
    image.McopyBytes(PatternBytes(600 * 1024, 3), "/Filler.bin");
    image.McopyBytes(PatternBytes(3000, 4), "/Far away.txt");
    image.Mdel("/Far away.txt");
    std::string error;
    ASSERT_FALSE(doc->m_driveTable.BindSource(path, 'D', error).empty()) << error;
    OpenFrame();
    Scan('D');
    ASSERT_THAT(ListRows(), ElementsAre("Far away.txt|3000|good [2]"));

    const uint64_t dataStart = doc->WithVolume(
        [](const auto& volume) { return uint64_t{volume.firstDataSector} * volume.bytesPerSector; },
        [] { return uint64_t{0}; });
    std::filesystem::resize_file(path, dataStart + 256 * 1024);
    const std::string out = dir / "out";
    frame->Action(ID_SELECT_ALL)->trigger();
    script.Then<CDestDirDialog>([out](CDestDirDialog& dialog) {
        dialog.m_pPathField->setText(QString::fromStdString(out));
        dialog.accept();
    });
    frame->Action(ID_RECOVER_SELECTED)->trigger();
    EXPECT_THAT(messages.Texts(), ElementsAre("Some file(s) could not be undeleted.",
                                              HasSubstr("t read some sector from disk.")));
    EXPECT_THAT(ListRows(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Types, RecoverUnreadable,
                         ::testing::Values(RecoverCase{"Fat16", FatType::Fat16},
                                           RecoverCase{"Fat32", FatType::Fat32}),
                         [](const auto& testCase) { return std::string(testCase.param.label); });

}  // namespace
