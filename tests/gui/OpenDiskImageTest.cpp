#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <filesystem>
#include <fstream>

#include "FrameFixture.h"
#include "fixtures/ExfatImageBuilder.h"
#include "ui/BrowseSelection.h"
#include "ui/CommandIds.h"
#include "ui/DirectoryTree.h"

namespace fs = std::filesystem;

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
    EXPECT_TRUE(frame->driveButtonMenu->actions().contains(frame->Action(ID_DRIVE_A + 2)));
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

// An image that ddrescue wrote is read with the mapfile beside it, as --mapfile reads it:
// card.img with card.img.map, or with card.map as ddrescue's own examples name it.
TEST_F(OpenDiskImage, TheMapfileBesideAnImageIsUsedAndNamed) {
    OpenFrame();
    for (const char* mapName : {"card.img.map", "card.map"}) {
        SCOPED_TRACE(mapName);
        TempDir place;
        const std::string image = MakeDemoImage(place / "card.img", FatType::Fat16);
        const std::string map = place / mapName;
        std::ofstream(map) << "# Mapfile. Created by GNU ddrescue\n0x0 +\n0x0 "
                           << fs::file_size(image) << " +\n";
        messages.messages.clear();
        Choose(image);
        const DriveBinding* drive = frame->doc.driveTable.Find(frame->driveLetters.back());
        ASSERT_NE(drive, nullptr);
        EXPECT_NE(drive->rescueMap, nullptr);
        EXPECT_THAT(
            messages.Texts(),
            ::testing::Contains(::testing::HasSubstr("read with ddrescue's mapfile " + map)));
    }
}

// After a listing, "Save the map of what recovery needs" writes ddrescue's domain mapfile:
// the scan's reads (the boot sector first) and the found files' sectors marked '+'.
TEST_F(OpenDiskImage, SavesTheMapOfWhatRecoveryNeeds) {
    OpenFrame();
    const std::string map = dir / "need.map";
    frame->askDomainMapPath = [map](const std::string&) { return map; };
    frame->Action(ID_SAVE_DOMAIN_MAP)->trigger();
    EXPECT_FALSE(fs::exists(map));  // nothing scanned yet: said so, nothing written
    EXPECT_THAT(messages.Texts(), ::testing::Contains(::testing::HasSubstr("Scan a drive first")));
    Choose(MakeDemoImage(dir / "card.img", FatType::Fat16));
    frame->Action(ID_SAVE_DOMAIN_MAP)->trigger();
    std::ifstream in(map);
    std::vector<std::string> rescued;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#' && line.back() == '+') rescued.push_back(line);
    ASSERT_FALSE(rescued.empty());
    EXPECT_EQ(rescued[0].rfind("0x00000000 ", 0), 0u);  // the boot sector was read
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
