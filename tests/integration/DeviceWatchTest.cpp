// Block devices that come and go while a drive table lives, on real loop devices (root).
#include <gtest/gtest.h>

#include "fixtures/FatImageBuilder.h"
#include "fixtures/ImageFile.h"
#include "fixtures/LoopDevice.h"
#include "volume/BlockDevices.h"
#include "volume/DriveTable.h"

namespace {

// The live drive of the device, if any (a vanished one is left out).
const DriveBinding* BoundTo(const DriveTable& table, const std::string& device) {
    for (const DriveBinding& binding : table.drives) {
        if (binding.letter != 0 && !binding.vanished && binding.sourcePath == device)
            return &binding;
    }
    return nullptr;
}

class DeviceWatch : public ::testing::Test {
  protected:
    DeviceWatch() : image(FatImageBuilder(FatType::Fat16)) { table.BindBlockDevices(); }

    ImageFile image;
    DriveTable table;
};

TEST_F(DeviceWatch, ADeviceThatComesIsBoundAndOneThatGoesIsUnbound) {
    const std::string before = BlockDevicesSignature();
    LoopDevice loop(image.Path());
    if (loop.device.empty()) GTEST_SKIP() << "cannot attach a loop device here (root needed)";
    EXPECT_NE(BlockDevicesSignature(), before);
    EXPECT_TRUE(table.SyncBlockDevices(0));
    ASSERT_NE(BoundTo(table, loop.device), nullptr);
    const std::string device = loop.device;
    const std::string stamp = BoundTo(table, device)->deviceStamp;
    EXPECT_FALSE(stamp.empty());

    loop.Detach();
    EXPECT_TRUE(table.SyncBlockDevices(0));
    // Another test may have attached the same device meanwhile: then it is another medium.
    const DriveBinding* again = BoundTo(table, device);
    EXPECT_TRUE(again == nullptr || again->deviceStamp != stamp);
}

// The drive whose scan is on screen keeps its letter, marked, until another drive is scanned:
// its results stay whole, and no new device takes its letter meanwhile.
TEST_F(DeviceWatch, TheDriveInUseIsMarkedVanishedAndGoesWhenNoLongerInUse) {
    LoopDevice loop(image.Path());
    if (loop.device.empty()) GTEST_SKIP() << "cannot attach a loop device here (root needed)";
    table.SyncBlockDevices(0);
    ASSERT_NE(BoundTo(table, loop.device), nullptr);
    const char letter = BoundTo(table, loop.device)->letter;
    const std::string device = loop.device;

    loop.Detach();
    EXPECT_TRUE(table.SyncBlockDevices(letter));
    ASSERT_NE(table.Find(letter), nullptr);
    EXPECT_TRUE(table.Find(letter)->vanished);
    EXPECT_EQ(table.Find(letter)->sourcePath, device);

    LoopDevice next(image.Path());  // may well get the same device back
    table.SyncBlockDevices(letter);
    ASSERT_NE(table.Find(letter), nullptr);
    EXPECT_TRUE(table.Find(letter)->vanished);
    if (!next.device.empty()) {
        ASSERT_NE(BoundTo(table, next.device), nullptr);
        EXPECT_NE(BoundTo(table, next.device)->letter, letter);
    }

    EXPECT_TRUE(table.SyncBlockDevices(0));
    EXPECT_EQ(table.Find(letter), nullptr);
}

}  // namespace
