/*
 * Checks how DeviceFactsOf describes a block device from sysfs and udev's database, and how
 * UdevProperty reads one value from that database. Where a test passes a device number, both
 * sources are files in a temporary directory, so no hardware is needed. The image and loop device
 * tests pass a path instead, and the loop device must really be attached. The device number ties
 * the parts together: it selects the sysfs directory as well as the database file.
 */
#include "volume/DeviceFacts.h"

#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>

#include "fixtures/FakeSysfs.h"
#include "fixtures/LoopDevice.h"
#include "fixtures/TempDir.h"

namespace {

struct HardwareCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> attributes;  // below the disk's directory
    const char* model;
};

// The disk's directory holds what its driver says of the hardware; a partition is named
// after its disk.
TEST(DeviceFacts, HardwareIsNamedAfterWhatItsDriverSays) {
    // Trailing blanks are dropped from both parts before they are joined, and a vendor is left out
    // when it is only the bus or when the model already begins with it. Control characters come
    // out as question marks, and a model of blanks counts as none.
    const HardwareCase cases[] = {
        {"USB stick",
         {{"device/vendor", "SanDisk "}, {"device/model", "Cruzer Blade    "}},
         "SanDisk Cruzer Blade"},
        {"SATA disk, bus as vendor",
         {{"device/vendor", "ATA     "}, {"device/model", "WDC WD10"}},
         "WDC WD10"},
        {"model repeating its vendor",
         {{"device/vendor", "Generic"}, {"device/model", "Generic STORAGE DEVICE"}},
         "Generic STORAGE DEVICE"},
        {"NVMe, model only", {{"device/model", "Samsung SSD 980"}}, "Samsung SSD 980"},
        {"SD card", {{"device/name", "SD32G"}, {"device/type", "SD"}}, "SD card SD32G"},
        {"card without a type", {{"device/name", "XY12"}}, "Card XY12"},
        {"loop device",
         {{"loop/backing_file", "/home/ann/cards/camera card.img"}},
         "loop device of camera card.img"},
        {"control characters", {{"device/model", "Evil\x1b[2JStick\x7f"}}, "Evil?[2JStick?"},
        {"blank model", {{"device/model", "     "}}, ""},
        {"nothing at all", {}, ""},
    };
    for (const HardwareCase& c : cases) {
        TempDir dir;
        const FakeSysfs sys(dir.path());
        const std::string disk = "devices/usb1/block/sdb";
        // makedev(8, 16) below is this device; 8:17 is its first partition.
        sys.DeviceNumber(disk, "8:16");
        sys.Attribute(disk + "/size", "2048");
        // Written below the disk only, so the partition can take its model from nowhere but there.
        for (const auto& [name, value] : c.attributes) sys.Attribute(disk + "/" + name, value);
        sys.DeviceNumber(disk + "/sdb1", "8:17");
        sys.Attribute(disk + "/sdb1/partition", "1");
        sys.Attribute(disk + "/sdb1/size", "1024");

        const DeviceFacts whole = DeviceFactsOf(makedev(8, 16), dir.path().string());
        EXPECT_EQ(whole.model, c.model) << c.what;
        EXPECT_EQ(whole.kernelName, "sdb") << c.what;
        // The disk has no `partition` attribute, which gives 0.
        EXPECT_EQ(whole.partition, 0) << c.what;
        // sysfs counts sizes in units of 512 bytes: 2048 of them are 1,048,576 bytes.
        EXPECT_EQ(whole.size, 2048u * 512) << c.what;
        const DeviceFacts part = DeviceFactsOf(makedev(8, 17), dir.path().string());
        EXPECT_EQ(part.model, c.model) << c.what;
        EXPECT_EQ(part.kernelName, "sdb1") << c.what;
        EXPECT_EQ(part.partition, 1) << c.what;
        EXPECT_EQ(part.size, 1024u * 512) << c.what;
    }
}

// For a device Varnel may not read, udev's database says what it holds.
TEST(DeviceFacts, FileSystemAndLabelComeFromUdev) {
    TempDir dir;
    const FakeSysfs sys(dir.path());
    sys.DeviceNumber("devices/usb1/block/sdb", "8:16");
    const std::filesystem::path udev = dir.path() / "udev";
    std::filesystem::create_directories(udev);
    // The file name is b for block, then the major and minor number. Where a version is given it
    // wins over the type, so FAT32 is expected and not vfat.
    std::ofstream(udev / "b8:16") << "E:ID_FS_TYPE=vfat\nE:ID_FS_VERSION=FAT32\n"
                                     "E:ID_FS_LABEL=HOLIDAY\x1b\n";
    const DeviceFacts facts = DeviceFactsOf(makedev(8, 16), dir.path().string(), udev.string());
    EXPECT_EQ(facts.fileSystem, "FAT32");
    EXPECT_EQ(facts.label, "HOLIDAY?");
    // Without a database the field stays empty and the call still returns.
    EXPECT_EQ(DeviceFactsOf(makedev(8, 16), dir.path().string(), (dir / "none")).fileSystem, "");
}

TEST(DeviceFacts, ImagesAndUnknownDevicesSayNothing) {
    TempDir dir;
    const std::string image = dir / "card.img";
    std::ofstream(image) << "x";
    EXPECT_FALSE(DeviceFactsOf(image).blockDevice);
    EXPECT_FALSE(DeviceFactsOf(dir / "missing.img").blockDevice);
    // No sysfs directory carries 8:99. A caller who passes a device number still gets a block
    // device, with model and kernel name blank.
    const DeviceFacts unknown = DeviceFactsOf(makedev(8, 99), dir.path().string());
    EXPECT_TRUE(unknown.blockDevice);
    EXPECT_EQ(unknown.model, "");
    EXPECT_EQ(unknown.kernelName, "");
}

// The real sysfs, on a real loop device.
TEST(DeviceFacts, LoopDeviceIsNamedAfterItsImage) {
    TempDir dir;
    const std::string image = dir / "holiday card.img";
    // resize_file needs an existing file. 1 << 20 bytes are 2048 whole sectors, so the device has
    // exactly the image's size.
    std::ofstream(image).close();
    std::filesystem::resize_file(image, 1 << 20);
    LoopDevice loop(image);
    if (loop.device.empty()) GTEST_SKIP() << "cannot attach a loop device here (root needed)";
    const DeviceFacts facts = DeviceFactsOf(loop.device);
    EXPECT_TRUE(facts.blockDevice);
    EXPECT_EQ("/dev/" + facts.kernelName, loop.device);
    EXPECT_EQ(facts.model, "loop device of holiday card.img");
    EXPECT_EQ(facts.size, 1u << 20);
}

}  // namespace

namespace {

TEST(BlockDevices, UdevPropertiesComeFromItsDatabase) {
    TempDir dir;
    // ID_FS_TYPE_OLD stands first so that a search for the mere beginning of a key would answer
    // ntfs; the whole key must match.
    std::ofstream(dir / "b8:17") << "S:disk/by-label/PHOTOS\nE:ID_FS_TYPE_OLD=ntfs\n"
                                    "E:ID_FS_TYPE=vfat\nE:ID_FS_LABEL=PHOTOS\n";
    const std::string data = dir.path().string();
    EXPECT_EQ(UdevProperty(makedev(8, 17), "ID_FS_TYPE", data), "vfat");
    EXPECT_EQ(UdevProperty(makedev(8, 17), "ID_FS_LABEL", data), "PHOTOS");
    EXPECT_EQ(UdevProperty(makedev(8, 17), "ID_FS_UUID", data), "");
    EXPECT_EQ(UdevProperty(makedev(8, 18), "ID_FS_TYPE", data), "");  // udev knows nothing
}

}  // namespace
