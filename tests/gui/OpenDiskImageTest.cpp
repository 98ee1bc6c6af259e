#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <fstream>

#include "FrameFixture.h"
#include "fixtures/ExfatImageBuilder.h"
#include "ui/BrowseSelection.h"
#include "ui/CommandIds.h"
#include "ui/DirectoryTree.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class OpenDiskImage : public FrameFixture {
  protected:
    void Choose(const std::string& path) {
        frame->chooseImage = [path] { return QString::fromStdString(path); };
        frame->Action(ID_FILE_OPEN)->trigger();
    }
    std::vector<std::string> DriveEntries() const {
        std::vector<std::string> texts;
        for (const QAction* action : frame->driveMenu->actions())
            if (action->text().startsWith(QStringLiteral("Scan &")))
                texts.push_back(action->text().toStdString());
        return texts;
    }
};

TEST_F(OpenDiskImage, BindsTheNextFreeLetterAddsItsCommandsAndScansAtOnce) {
    BindDemo(FatType::Fat16, 'D');
    OpenFrame();
    const std::string second = MakeDemoImage(dir / "second.img", FatType::Fat32);
    Choose(second);
    EXPECT_THAT(messages.Texts(), IsEmpty());
    EXPECT_EQ(frame->driveLetters, "CD");
    EXPECT_THAT(DriveEntries(), ElementsAre("Scan &C: second.img (FAT32, 40 MiB)",
                                            "Scan &D: demo0.img (FAT16, 16 MiB)"));
    ASSERT_NE(frame->Action(ID_DRIVE_A + 2), nullptr);
    EXPECT_TRUE(frame->toolBar->actions().contains(frame->Action(ID_DRIVE_A + 2)));
    EXPECT_EQ(frame->windowTitle().toStdString(), "C: second.img - Varnel 1.04");
    EXPECT_EQ(TreeOutline().front(), "C: second.img \u2014 4 deleted files [1]");
    // The toolbar and the status bar follow the image just opened, not the drive before it.
    EXPECT_TRUE(frame->Action(ID_DRIVE_A + 2)->isChecked());
    EXPECT_FALSE(frame->Action(ID_DRIVE_A + 3)->isChecked());
    EXPECT_EQ(frame->driveStatus->text().toStdString(),
              "C: second.img \u2014 FAT32, 4 deleted files found");

    // The same image again is scanned again, not bound twice.
    frame->treeView->setCurrentItem(frame->treeView->topLevelItem(0)->child(0));
    Choose(second);
    EXPECT_EQ(frame->driveLetters, "CD");
    EXPECT_FALSE(frame->selection->DirectoryShown());
}

// An exFAT card is named as what it is in the status bar, not as the FAT kind before it.
TEST_F(OpenDiskImage, AnExfatImageIsDescribedAsExfat) {
    ExfatImageBuilder builder;
    builder.AddFile("/photo.jpg", std::vector<uint8_t>(5000, 0x5A));
    builder.Delete("/photo.jpg");
    const std::string path = dir / "card.img";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(builder.Image().data()),
               static_cast<std::streamsize>(builder.Image().size()));
    OpenFrame();
    Choose(path);
    EXPECT_THAT(messages.Texts(), IsEmpty());
    EXPECT_THAT(frame->driveStatus->text().toStdString(),
                ::testing::EndsWith("\u2014 exFAT, 1 deleted file found"));
}

TEST_F(OpenDiskImage, ClosingTheFileDialogDoesNothing) {
    OpenFrame();
    Choose("");
    EXPECT_EQ(frame->driveLetters, "");
    EXPECT_THAT(messages.Texts(), IsEmpty());
    EXPECT_EQ(frame->windowTitle().toStdString(), "Please choose a drive - Varnel 1.04");
}

TEST_F(OpenDiskImage, AFileThatCannotBeOpenedIsReported) {
    OpenFrame();
    Choose(dir / "no-such.img");
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].icon, MB_ICONEXCLAMATION);
    EXPECT_EQ(frame->driveLetters, "");
    EXPECT_THAT(DriveEntries(), IsEmpty());
}

}  // namespace
