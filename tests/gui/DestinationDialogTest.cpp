#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <sstream>

#include "GuiSupport.h"
#include "app/Document.h"
#include "fixtures/RecordingSeams.h"
#include "fixtures/TempDir.h"
#include "recover/DestinationCheck.h"
#include "ui/DestinationDialog.h"
#include "ui/DestinationRoots.h"
#include "ui/FolderList.h"
#include "volume/DriveTable.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

std::vector<std::string> Texts(const QListWidget& list) {
    std::vector<std::string> texts;
    for (int row = 0; row < list.count(); ++row)
        texts.push_back(list.item(row)->text().toStdString());
    return texts;
}

class DestinationDialogTest : public ::testing::Test {
  protected:
    DestinationDialogTest() {
        namespace fs = std::filesystem;
        fs::create_directories(dir.path() / "Alpha" / "Inner");
        fs::create_directories(dir.path() / "beta");
        fs::create_directories(dir.path() / ".hidden" / "inside");
        fs::create_directories(dir.path() / "Gamma" / ".only-hidden");
        dialog.show();
    }
    void Click(QListWidget& list, const std::string& text) {
        const auto found = list.findItems(QString::fromStdString(text), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text;
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                          list.visualItemRect(found.front()).center());
    }
    // Offers the temporary folder as a place in the drive list, as if it were mounted.
    void OfferTempDirAsDrive() {
        FolderList& drives = *dialog.driveList;
        drives.roots = {dir.path().string()};
        drives.armed = false;
        drives.Refresh();
        drives.armed = true;
    }
    std::string Field() const { return dialog.pathEdit->text().toStdString(); }

    TempDir dir;
    MessageRecorder messages;
    Document doc{messages, PlatformInfo{}};
    DestinationDialog dialog{doc};
};

TEST_F(DestinationDialogTest, OpensWithAnEmptyFieldThePlacesAndNoFolders) {
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Destination Directory");
    EXPECT_EQ(Field(), "");
    EXPECT_EQ(dialog.pathEdit->maxLength(), 400);
    EXPECT_THAT(Texts(*dialog.driveList), Contains("/"));
    EXPECT_THAT(Texts(*dialog.folderList), IsEmpty());
    SaveScreenshot(dialog, QStringLiteral("destination-dialog-start"));
}

// "Browse..." fills the field from the desktop's folder chooser; OK checks it as typed.
TEST_F(DestinationDialogTest, BrowseFillsThePathAndItsChecksStay) {
    const std::string chosen = (dir.path() / "Alpha").string();
    dialog.chooseFolder = [chosen] { return QString::fromStdString(chosen); };
    auto* browse = dialog.findChild<QPushButton*>();
    ASSERT_NE(browse, nullptr);
    EXPECT_EQ(browse->text().toStdString(), "&Browse...");
    browse->click();
    EXPECT_EQ(Field(), chosen);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.acceptedPath, chosen);

    dialog.chooseFolder = [] { return QString(); };  // the chooser was cancelled
    browse->click();
    EXPECT_EQ(Field(), chosen);
}

TEST_F(DestinationDialogTest, ADriveShowsItsRootAndItsVisibleFolders) {
    OfferTempDirAsDrive();
    Click(*dialog.driveList, dir.path().string());
    EXPECT_EQ(Field(), dir.path().string() + "/");
    EXPECT_THAT(Texts(*dialog.folderList), ElementsAre("Alpha", "beta", "Gamma"));
    EXPECT_TRUE(dialog.driveList->selectedItems().isEmpty());  // a drive never stays selected
    SaveScreenshot(dialog, QStringLiteral("destination-dialog"));
}

TEST_F(DestinationDialogTest, AFolderWithVisibleSubfoldersIsEnteredOneWithoutIsChosen) {
    OfferTempDirAsDrive();
    Click(*dialog.driveList, dir.path().string());
    Click(*dialog.folderList, "beta");
    EXPECT_EQ(Field(), dir.path().string() + "/beta/");
    EXPECT_THAT(Texts(*dialog.folderList), ElementsAre("Alpha", "beta", "Gamma"));
    Click(*dialog.folderList, "Gamma");  // only a hidden folder inside
    EXPECT_EQ(Field(), dir.path().string() + "/Gamma/");
    EXPECT_THAT(Texts(*dialog.folderList), ElementsAre("Alpha", "beta", "Gamma"));

    Click(*dialog.folderList, "Alpha");
    EXPECT_EQ(Field(), dir.path().string() + "/Alpha/");
    EXPECT_THAT(Texts(*dialog.folderList), ElementsAre("Inner"));
    Click(*dialog.folderList, "Inner");
    EXPECT_EQ(Field(), dir.path().string() + "/Alpha/Inner/");
    // The way up is the drive, which starts again at its root.
    Click(*dialog.driveList, dir.path().string());
    EXPECT_EQ(Field(), dir.path().string() + "/");
    EXPECT_THAT(Texts(*dialog.folderList), ElementsAre("Alpha", "beta", "Gamma"));
}

// The path field holds 400 characters: a folder whose path would not fit is not taken.
TEST_F(DestinationDialogTest, AFolderWhosePathWouldNotFitTheFieldIsNotTaken) {
    const std::string outer(200, 'o');
    const std::string inner(200, 'i');
    std::filesystem::create_directories(dir.path() / outer / inner / "leaf");
    OfferTempDirAsDrive();
    Click(*dialog.driveList, dir.path().string());
    Click(*dialog.folderList, outer);
    const std::string entered = dir.path().string() + "/" + outer + "/";
    ASSERT_EQ(Field(), entered);
    Click(*dialog.folderList, inner);
    EXPECT_EQ(Field(), entered);
    EXPECT_THAT(Texts(*dialog.folderList), ElementsAre(inner));
}

TEST_F(DestinationDialogTest, OkCreatesTheMissingFoldersOfATypedPath) {
    const std::string typed = dir / "Alpha/Old/New";
    dialog.pathEdit->setText(QString::fromStdString(typed));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(std::filesystem::is_directory(typed));
    EXPECT_EQ(dialog.acceptedPath, typed);
    EXPECT_THAT(messages.Texts(), IsEmpty());
}

struct RefusedPath {
    const char* label;
    const char* typed;  // "$" stands for the temporary folder
    const char* message;
};

void PrintTo(const RefusedPath& c, std::ostream* os) {
    *os << c.label;
}

class DestinationDialogRefuses : public DestinationDialogTest,
                                 public ::testing::WithParamInterface<RefusedPath> {};

TEST_P(DestinationDialogRefuses, RefusedPathsKeepTheDialogOpen) {
    QString typed = QString::fromLatin1(GetParam().typed);
    typed.replace(QLatin1Char('$'), QString::fromStdString(dir.path().string()));
    dialog.pathEdit->setText(typed);
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, GetParam().message);
    EXPECT_EQ(messages.messages[0].icon, MB_ICONEXCLAMATION);
    EXPECT_EQ(dialog.acceptedPath, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DestinationDialogRefuses,
    ::testing::Values(RefusedPath{"Empty", "", "Please select a path."},
                      RefusedPath{"Relative", "Alpha/Inner", "Please select a path."},
                      RefusedPath{"TwoSeparatorsAtTheEnd", "$/Alpha//", "Invalid Path."}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

TEST_F(DestinationDialogTest, CancelLeavesNoDestination) {
    dialog.pathEdit->setText(QString::fromStdString(dir.path().string()));
    dialog.accept();
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.acceptedPath, std::nullopt);
    EXPECT_FALSE(dialog.isVisible());
}

// ---- The places in place of drives --------------------------------------------------------

TEST(DestinationRoots, MountPointsOfBlockDevicesAndHomeSortedOnce) {
    std::istringstream table(
        "/dev/sda2 / ext4 rw,relatime 0 0\n"
        "proc /proc proc rw 0 0\n"
        "tmpfs /run tmpfs rw 0 0\n"
        "/dev/sdb1 /media/My\\040Card vfat rw 0 0\n"
        "/dev/sda1 /boot/efi vfat rw 0 0\n"
        "/dev/sda2 /home ext4 rw 0 0\n");
    const std::vector<MountEntry> mounts = ParseMounts(table);
    ASSERT_EQ(mounts.size(), 6u);
    EXPECT_EQ(mounts[3].mountPoint, "/media/My Card");
    const DriveBinding image{.letter = 'C', .sourcePath = "/tmp/card.img"};
    EXPECT_THAT(DestinationRoots(mounts, "/home/ann", image),
                ElementsAre("/", "/boot/efi", "/home", "/home/ann", "/media/My Card"));
}

TEST(DestinationRoots, AnImageSourceSharesNoFileSystemWithADestination) {
    TempDir dir;
    const DriveBinding image{.letter = 'C', .sourcePath = dir / "card.img"};
    EXPECT_FALSE(LiesOnSource(dir.path().string(), image));
    EXPECT_FALSE(LiesOnSource("/", DriveBinding{}));
}

}  // namespace
