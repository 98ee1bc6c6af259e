/*
 * Drives the dialog that asks where recovered files go, against real folders in a temporary
 * directory. The fixture shows a fresh dialog for each test; tests type into its path field, call
 * accept or press Esc, then look at the dialog's result, its acceptedPath and the messages
 * recorded. The desktop's folder dialog is replaced through the chooseFolder hook, so no modal
 * window waits for input. Two plain tests check the free functions FolderDialogStart and
 * LiesOnSource without a dialog.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <filesystem>

#include "GuiSupport.h"
#include "app/Document.h"
#include "fixtures/RecordingSeams.h"
#include "fixtures/TempDir.h"
#include "recover/DestinationCheck.h"
#include "ui/DestinationDialog.h"
#include "volume/DriveTable.h"

using ::testing::IsEmpty;

namespace {

class DestinationDialogTest : public ::testing::Test {
  protected:
    // The body runs after all members are built, so the temporary folder and the dialog both exist
    // here. Showing the dialog gives the later visibility checks a meaning.
    DestinationDialogTest() {
        namespace fs = std::filesystem;
        fs::create_directories(dir.path() / "Alpha" / "Inner");
        fs::create_directories(dir.path() / "beta");
        fs::create_directories(dir.path() / ".hidden" / "inside");
        fs::create_directories(dir.path() / "Gamma" / ".only-hidden");
        dialog.show();
    }
    std::string Field() const { return dialog.pathEdit->text().toStdString(); }

    // The order of these members matters: doc is built from messages and dialog from doc, and
    // destruction runs the other way round, so neither outlives what it was given.
    TempDir dir;
    MessageRecorder messages;
    Document doc{messages, PlatformInfo{}};
    DestinationDialog dialog{doc};
};

// No folder tree of the program's own: the field, the desktop's folder dialog behind "Choose
// folder...", and "Keep folder structure".
TEST_F(DestinationDialogTest, OffersTheFieldAndTheDesktopsFolderDialogOnly) {
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Save the recovered files");
    EXPECT_EQ(Field(), "");
    EXPECT_EQ(dialog.pathEdit->maxLength(), 400);
    // findChildren searches the whole widget tree, so a list or tree nested in another widget
    // would be found as well.
    EXPECT_TRUE(dialog.findChildren<QListWidget*>().isEmpty());
    EXPECT_TRUE(dialog.findChildren<QTreeView*>().isEmpty());
    EXPECT_TRUE(dialog.keepFoldersBox->isChecked());
    SaveScreenshot(dialog, QStringLiteral("destination-dialog-start"));
}

// "Choose folder..." opens the desktop's folder dialog where the field points, or at the
// nearest folder above a suggestion not made yet; OK checks what it chose as typed.
TEST_F(DestinationDialogTest, TheFolderDialogFillsThePathAndItsChecksStay) {
    const std::string chosen = (dir.path() / "Alpha").string();
    QString start;
    // Stands in for the desktop's dialog: it notes the folder it was asked to start in and answers
    // at once with the chosen one.
    dialog.chooseFolder = [chosen, &start](const QString& from) {
        start = from;
        return QString::fromStdString(chosen);
    };
    // Neither Recovered nor the folder below it exists, so the start expected further down is two
    // levels up, the temporary folder itself.
    dialog.pathEdit->setText(QString::fromStdString(dir / "Recovered/CARD-2027-01-02"));
    // Takes the first push button found, whichever it is; the check of its text makes sure that it
    // is the browse button.
    auto* browse = dialog.findChild<QPushButton*>();
    ASSERT_NE(browse, nullptr);
    EXPECT_EQ(browse->text().toStdString(), "&Choose folder...");
    browse->click();
    EXPECT_EQ(start.toStdString(), dir.path().string());
    EXPECT_EQ(Field(), chosen);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.acceptedPath, chosen);

    // An empty string is how the hook reports a cancelled choice; the path already in the field
    // must survive it.
    dialog.chooseFolder = [](const QString&) { return QString(); };  // cancelled
    browse->click();
    EXPECT_EQ(Field(), chosen);
}

// An absolute path climbs until a folder exists: from Alpha/New/Newer past New to Alpha. "~/", a
// relative path and an empty one all start in the home folder.
TEST(FolderDialogStart, IsTheNearestFolderThatExists) {
    TempDir dir;
    std::filesystem::create_directories(dir / "Alpha");
    const QString root = QString::fromStdString(dir.path().string());
    EXPECT_EQ(FolderDialogStart(root + "/Alpha"), root + "/Alpha");
    EXPECT_EQ(FolderDialogStart(root + "/Alpha/New/Newer"), root + "/Alpha");
    EXPECT_EQ(FolderDialogStart(QStringLiteral("~/")), QDir::homePath());
    EXPECT_EQ(FolderDialogStart(QStringLiteral("relative/path")), QDir::homePath());
    EXPECT_EQ(FolderDialogStart(QString()), QDir::homePath());
}

// Only Alpha exists beforehand, so a single accept has to create two levels, Old and New, and do
// so without a message.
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

// GoogleTest finds this by the argument's type and prints the label in its output instead of the
// bytes of the struct.
void PrintTo(const RefusedPath& c, std::ostream* os) {
    *os << c.label;
}

class DestinationDialogRefuses : public DestinationDialogTest,
                                 public ::testing::WithParamInterface<RefusedPath> {};

TEST_P(DestinationDialogRefuses, RefusedPathsKeepTheDialogOpen) {
    QString typed = QString::fromLatin1(GetParam().typed);
    // The temporary folder's name is known only at run time, while the table of cases is fixed,
    // hence the placeholder.
    typed.replace(QLatin1Char('$'), QString::fromStdString(dir.path().string()));
    dialog.pathEdit->setText(typed);
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // A dialog that was never closed and one that was cancelled both have a result other than
    // Accepted; being visible tells that it stayed open.
    EXPECT_TRUE(dialog.isVisible());
    // An assertion, not an expectation, because the next lines index the first message.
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

// The dialog is accepted once with an existing folder and then shown again, so Esc has to clear an
// earlier choice, not merely leave an unset one alone.
TEST_F(DestinationDialogTest, CancelLeavesNoDestination) {
    dialog.pathEdit->setText(QString::fromStdString(dir.path().string()));
    dialog.accept();
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.acceptedPath, std::nullopt);
    EXPECT_FALSE(dialog.isVisible());
}

// The image lies in the very folder asked about, and still the answer is no. A default binding,
// which names no source, must not match the root directory either.
TEST(DestinationSource, AnImageSourceSharesNoFileSystemWithADestination) {
    TempDir dir;
    const DriveBinding image{.letter = 'C', .sourcePath = dir / "card.img"};
    EXPECT_FALSE(LiesOnSource(dir.path().string(), image));
    EXPECT_FALSE(LiesOnSource("/", DriveBinding{}));
}

}  // namespace
