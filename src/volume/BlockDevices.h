#pragma once

#include <sys/types.h>

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

// What Linux says about block devices: the sysfs tree (/sys/class/block, /sys/dev/block) and
// the mount table. `sysRoot` is "/sys" except in tests, which hand in a tree of their own.

inline constexpr const char* SYS_ROOT = "/sys";
// Where udev keeps what it found out about each device (world-readable).
inline constexpr const char* UDEV_DATA_DIR = "/run/udev/data";

// The first line of a sysfs attribute; "" when it cannot be read.
std::string ReadSysAttribute(const std::string& path);
// A number attribute; 0 when it cannot be read.
uint64_t ReadSysNumber(const std::string& path);

// A block device worth probing at start-up.
struct BlockDeviceEntry {
    std::string name;        // as sysfs names it: "sda1", "mmcblk0p1"
    std::string devicePath;  // "/dev/sda1"
};

// The block devices under <sysRoot>/class/block, by name. Left out: RAM disks (ram, zram),
// loop devices without a backing file and devices of size 0 (a card reader or optical drive
// without media), none of which can hold a FAT volume and some of which block when opened.
std::vector<BlockDeviceEntry> ListBlockDevices(const std::string& sysRoot = SYS_ROOT);

// What tells one medium in a device from the next: the device number, its size and the
// kernel's sequence number of its disk (diskseq, new for every disk and medium change since
// Linux 5.15; the size alone tells on older kernels). "" when sysfs does not know the device.
std::string DeviceStamp(dev_t device, const std::string& sysRoot = SYS_ROOT);
// The stamps of every device ListBlockDevices gives, in one text: it changes when a device or
// medium comes or goes, and costs only a look at sysfs.
std::string BlockDevicesSignature(const std::string& sysRoot = SYS_ROOT);

// Where a block device lies on its disk: a partition names its parent disk and its first
// byte there; a whole disk names itself at 0.
struct DiskPosition {
    dev_t disk = 0;
    uint64_t offset = 0;
    int partition = 0;  // the kernel's partition number, 0 for a whole disk
};
DiskPosition LocateOnDisk(dev_t device, const std::string& sysRoot = SYS_ROOT);

// A partition device the kernel made of a disk.
struct KernelPartition {
    dev_t device = 0;
    int number = 0;
};
std::vector<KernelPartition> PartitionsOf(dev_t disk, const std::string& sysRoot = SYS_ROOT);

// sysfs "removable" of the disk that holds `device` (its parent for a partition).
bool IsRemovableDevice(dev_t device, const std::string& sysRoot = SYS_ROOT);

// A property that udev recorded for the device ("ID_FS_TYPE" gives "vfat", "ext4", ...); ""
// when udev is not running or knows nothing of it.
std::string UdevProperty(dev_t device, const std::string& key,
                         const std::string& udevData = UDEV_DATA_DIR);

// One line of the mount table.
struct MountEntry {
    std::string source;      // octal escapes (\040 for a space...) decoded
    std::string mountPoint;  // decoded the same way
    bool readWrite = false;
};
std::vector<MountEntry> ParseMounts(std::istream& mounts);

// The first read-write mount in /proc/self/mounts whose source is one of `devices`.
std::optional<MountEntry> FindReadWriteMount(const std::vector<dev_t>& devices);
// Whether any of `devices` is the source of a read-write mount in /proc/self/mounts.
bool AnyMountedReadWrite(const std::vector<dev_t>& devices);

// A process that holds a device open for writing. A FUSE driver (fusefat, ntfs-3g) serving a
// read-write mount is one: its line in the mount table names no device.
struct DeviceWriter {
    int pid = 0;
    std::string program;  // its command name ("fusefat")
};
// The first process other than this one that holds one of `devices` open for writing, as far
// as /proc lets this process see the others' open files.
std::optional<DeviceWriter> FindDeviceWriter(const std::vector<dev_t>& devices);
