/*
 * Checks the texts by which a drive is offered: a short one for its button, a longer one for the
 * menu and a tooltip. A table test gives NameDrive hand-made bindings, identities and device
 * facts, so it needs no hardware. The others attach an image as a loop device and read the same
 * texts from a running window, also while the device comes, goes or is marked as gone. Where no
 * loop device can be attached they skip themselves, and the device must stay attached for as long
 * as its drive is in use.
 */
#include "ui/DriveNames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>
#include <cerrno>

#include "FrameFixture.h"
#include "fixtures/LoopDevice.h"
#include "ui/CommandIds.h"
#include "volume/DeviceFacts.h"
#include "volume/DriveTable.h"
#include "volume/SourceIdentity.h"

namespace {

// Sizes are built from this so that the texts can be checked by hand: 16 * kMiB is the 16,777,216
// bytes of a tooltip. The texts expect "1.0 MiB" but "16 MiB", so the smallest size shows a
// decimal.
constexpr uint64_t kMiB = 1024 * 1024;

// The field named what only labels a failure. As access has a default, a case that needs no remark
// about access can end with its tooltip.
struct NameCase {
    const char* what;
    DriveBinding binding;
    SourceIdentity identity;
    DeviceFacts device;
    const char* shortText;
    const char* menuText;
    const char* toolTip;
    const char* access = "";
};

// An empty label means that the volume has none; the texts then leave out the quoted name and the
// tooltip its label line.
SourceIdentity Fat(const char* version, const char* label, uint64_t size) {
    SourceIdentity identity;
    identity.content = SourceContent::FileSystem;
    identity.type = "vfat";
    identity.version = version;
    identity.label = label;
    identity.size = size;
    return identity;
}

// Whether the source is a device follows from its path: "/dev/sdb" is one, "/home/ann/card.img" is
// not. Partition 0 stands for the source as a whole.
DriveBinding Bound(char letter, const char* path, int partition, bool removable) {
    DriveBinding binding;
    binding.letter = letter;
    binding.sourcePath = path;
    binding.partition = partition;
    binding.blockDevice = std::string(path).starts_with("/dev/");
    binding.removable = removable;
    return binding;
}

// Filled by position, so the order of the values must match the fields of DeviceFacts. Size, file
// system and label stay empty here because the identity supplies them.
DeviceFacts Device(const char* name, const char* model, int partition) {
    return {true, name, model, partition, 0, "", ""};
}

// For a device that cannot be opened, where the identity knows nothing: size, file system and
// label have to come from these facts.
DeviceFacts Locked(const char* name, const char* model, int partition, uint64_t size,
                   const char* fileSystem, const char* label) {
    return {true, name, model, partition, size, fileSystem, label};
}

// Carries only the error and neither type, label nor size, so whatever the texts still say must
// come from the device facts.
SourceIdentity Unreadable() {
    SourceIdentity identity;
    identity.content = SourceContent::Unreadable;
    identity.error = EACCES;
    return identity;
}

TEST(DriveNames, ImagesByFileNameAndDevicesByTheirHardware) {
    // The short text takes the volume's label if there is one ("E: PHOTOS"), else the model ("F:
    // SD card SD32G"), else the kernel's name ("G: vdb"); an image goes by its file name. The
    // partition may come from the binding, as for E, or from the device facts, as for F. Qt reads
    // a single & as the mark of a shortcut key, so R&D becomes R&&D on button and menu but stays
    // plain in the tooltip.
    const NameCase cases[] = {
        {"image",
         Bound('C', "/home/ann/card.img", 0, false),
         Fat("FAT16", "", 16 * kMiB),
         {},
         "C: card.img",
         "Scan &C: card.img (FAT16, 16 MiB)",
         "Drive C: /home/ann/card.img\nFixed\nFAT16\n16 MiB (16,777,216 bytes)"},
        {"partition of a device's table", Bound('E', "/dev/sdb", 2, true),
         Fat("FAT32", "PHOTOS", 64 * kMiB), Device("sdb", "SanDisk Cruzer Blade", 0), "E: PHOTOS",
         "Scan &E: SanDisk Cruzer Blade (sdb), partition 2 (FAT32 \"PHOTOS\", 64 MiB)",
         "Drive E: /dev/sdb\nSanDisk Cruzer Blade\nPartition 2\nRemovable\nFAT32\n"
         "Label \"PHOTOS\"\n64 MiB (67,108,864 bytes)"},
        {"kernel's partition device", Bound('F', "/dev/mmcblk0p1", 0, true),
         Fat("FAT32", "", 64 * kMiB), Device("mmcblk0p1", "SD card SD32G", 1), "F: SD card SD32G",
         "Scan &F: SD card SD32G (mmcblk0p1), partition 1 (FAT32, 64 MiB)",
         "Drive F: /dev/mmcblk0p1\nSD card SD32G\nPartition 1\nRemovable\nFAT32\n"
         "64 MiB (67,108,864 bytes)"},
        {"device sysfs has no word for", Bound('G', "/dev/vdb", 0, false), Fat("FAT12", "", kMiB),
         Device("vdb", "", 0), "G: vdb", "Scan &G: vdb (FAT12, 1.0 MiB)",
         "Drive G: /dev/vdb\nFixed\nFAT12\n1.0 MiB (1,048,576 bytes)"},
        {"ampersands stay themselves in the menu", Bound('H', "/dev/sdc1", 0, true),
         Fat("FAT16", "R&D", 16 * kMiB), Device("sdc1", "Black & Decker", 1), "H: R&&D",
         "Scan &H: Black && Decker (sdc1), partition 1 (FAT16 \"R&&D\", 16 MiB)",
         "Drive H: /dev/sdc1\nBlack & Decker\nPartition 1\nRemovable\nFAT16\nLabel \"R&D\"\n"
         "16 MiB (16,777,216 bytes)"},
        {"device the user may not open: udev's word and sysfs size",
         Bound('J', "/dev/sdd1", 0, true), Unreadable(),
         Locked("sdd1", "Kingston DT", 1, 64 * kMiB, "FAT32", "CAMERA"), "J: CAMERA (locked)",
         "Scan &J: Kingston DT (sdd1), partition 1 (FAT32 \"CAMERA\", 64 MiB) \u2014 needs root",
         "Drive J: /dev/sdd1\nKingston DT\nPartition 1\nRemovable\nFAT32\nLabel \"CAMERA\"\n"
         "64 MiB (67,108,864 bytes)\nNeeds root",
         "needs root"},
    };
    for (const NameCase& c : cases) {
        // A remark on access ends the menu text after a dash and closes the tooltip with a capital
        // letter; an empty one adds nothing to either.
        const DriveName name =
            NameDrive(c.binding, c.identity, c.device, QString::fromUtf8(c.access));
        EXPECT_EQ(name.shortText.toStdString(), c.shortText) << c.what;
        EXPECT_EQ(name.menuText.toStdString(), c.menuText) << c.what;
        EXPECT_EQ(name.toolTip.toStdString(), c.toolTip) << c.what;
    }
}

class DeviceDrives : public FrameFixture {};

// A real block device in the window: its button, menu entry and tooltip name the hardware.
TEST_F(DeviceDrives, ToolbarAndMenuNameTheLoopDeviceAndItsImage) {
    const std::string image = MakeDemoImage(dir / "camera card.img", FatType::Fat16);
    LoopDevice loop(image);
    // Has to come before the device's path is used, since an empty path is how a failed attach
    // shows.
    if (loop.device.empty()) GTEST_SKIP() << "cannot attach a loop device here (root needed)";
    BindDemo(FatType::Fat32, 'C');
    std::string error;
    // Exactly one letter is expected, as the image is one volume without a partition table.
    ASSERT_EQ(doc->driveTable.BindSource(loop.device, 'D', error).size(), 1u) << error;
    OpenFrame();
    // Drops the five characters of "/dev/", so "/dev/loop0" gives "loop0", the name the menu puts
    // in brackets.
    const std::string kernelName = loop.device.substr(5);
    // Command ids run on from drive A, so adding 3 gives D.
    QAction* drive = frame->Action(ID_DRIVE_A + 3);
    ASSERT_NE(drive, nullptr);
    // The action holds both texts: iconText is what the button shows, text is the menu entry.
    EXPECT_EQ(drive->iconText().toStdString(), "D: loop device of camera card.img");
    EXPECT_EQ(drive->text().toStdString(),
              "Scan &D: loop device of camera card.img (" + kernelName + ") (FAT16, 16 MiB)");
    EXPECT_THAT(drive->toolTip().toStdString(),
                ::testing::StartsWith("Drive D: " + loop.device +
                                      "\nloop device of camera card.img\nFixed\nFAT16\n"));
    Scan('D');
    EXPECT_THAT(frame->driveStatus->text().toStdString(),
                ::testing::StartsWith("D: loop device of camera card.img \u2014 FAT16, "));

    frame->resize(1000, 500);
    SaveScreenshot(*frame, QStringLiteral("drives-toolbar-device"));
    // popup returns at once, where exec would wait for a choice, so the open menu can be pictured
    // and then hidden.
    frame->driveMenu->popup(frame->mapToGlobal(QPoint(60, 20)));
    SaveScreenshot(*frame->driveMenu, QStringLiteral("drives-menu-device"));
    frame->driveMenu->hide();
}

}  // namespace

namespace {

// The toolbar's drive whose button reads "X: `name`"; 0 for none.
char DriveNamed(const MainWindow& frame, const std::string& name) {
    for (const char letter : frame.driveLetters) {
        const QAction* drive = frame.Action(DriveCommandId(letter));
        // The brackets matter: they make a string first, to which the letter can be added. Without
        // them the letter would be added to the address of ": ". For 'D' and "x" the result is "D:
        // x".
        if (drive != nullptr && drive->iconText().toStdString() == letter + (": " + name))
            return letter;
    }
    return 0;
}

TEST_F(DeviceDrives, ADeviceThatComesIsOfferedAndOneThatGoesIsTakenAway) {
    BindDemo(FatType::Fat32, 'C');
    OpenFrame();
    // Takes stock before the loop device exists, so that the next Check has something to compare
    // with and can report it as new.
    frame->deviceWatch->Check();  // the devices there are now
    const std::string image = MakeDemoImage(dir / "new card.img", FatType::Fat16);
    LoopDevice loop(image);
    if (loop.device.empty()) GTEST_SKIP() << "cannot attach a loop device here (root needed)";
    frame->deviceWatch->Check();
    // The watch picks the letter, so it is looked up by the drive's name and not assumed.
    const char letter = DriveNamed(*frame, "loop device of new card.img");
    ASSERT_NE(letter, 0) << frame->driveLetters;
    const std::string name = std::string(1, letter) + ": loop device of new card.img";
    EXPECT_THAT(frame->statusBar()->currentMessage().toStdString(),
                ::testing::StartsWith("New drive: "));  // other tests' devices may come too
    EXPECT_TRUE(frame->driveButtonMenu->actions().contains(frame->Action(DriveCommandId(letter))));
    frame->resize(1000, 500);
    SaveScreenshot(*frame, QStringLiteral("drives-device-plugged-in"));

    loop.Detach();
    // Check is called directly after each change, so the test need not wait for the watch to
    // notice by itself.
    frame->deviceWatch->Check();
    EXPECT_EQ(DriveNamed(*frame, "loop device of new card.img"), 0);
    EXPECT_THAT(frame->statusBar()->currentMessage().toStdString(),
                ::testing::AllOf(::testing::HasSubstr("Removed: "),
                                 ::testing::HasSubstr(std::string(1, letter) + ":")));
    // The letters are one string, and position 0 means that C is still in it and still comes
    // first.
    EXPECT_EQ(frame->driveLetters.find('C'), 0u);  // the image stays
}

// A device that went while its scan is on screen keeps its results and says so, until another
// drive is scanned.
TEST_F(DeviceDrives, ADriveThatWentStaysMarkedUntilAnotherDriveIsScanned) {
    BindDemo(FatType::Fat32, 'C');
    const std::string image = MakeDemoImage(dir / "card.img", FatType::Fat16);
    LoopDevice loop(image);
    if (loop.device.empty()) GTEST_SKIP() << "cannot attach a loop device here (root needed)";
    std::string error;
    ASSERT_EQ(doc->driveTable.BindSource(loop.device, 'D', error).size(), 1u) << error;
    OpenFrame();
    Scan('D');
    // As the watch marks it when the device goes (an open loop device lingers, so by hand).
    doc->driveTable.drives[DriveIndexOf('D')].vanished = true;
    // The mark was set straight in the drive table, so the window has to be told to build its
    // texts again.
    frame->RefreshDrives();
    EXPECT_EQ(frame->Action(ID_DRIVE_A + 3)->iconText().toStdString(),
              "D: loop device of card.img (removed)");
    EXPECT_THAT(frame->Action(ID_DRIVE_A + 3)->text().toStdString(),
                ::testing::EndsWith(
                    "\u2014 removed: what was found on it stays until another drive is scanned"));
    // The results stay in the tree under the drive's usual name; only the button and menu texts
    // carry the remark.
    EXPECT_EQ(TreeOutline().front(), "D: loop device of card.img \u2014 4 deleted files [1]");

    Scan('C');
    // The device is in fact still there, so it may come back as a drive of its own.
    const DriveBinding* again = doc->driveTable.Find('D');
    // Either outcome is right: the letter is free again, or it belongs to a drive without the
    // mark. What must not remain is the entry marked as gone.
    EXPECT_TRUE(again == nullptr || !again->vanished);
    EXPECT_EQ(DriveNamed(*frame, "loop device of card.img (removed)"), 0);
}

}  // namespace
