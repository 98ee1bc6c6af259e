#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "volume/BlockDevices.h"

// What the system says about the block device behind a path, for naming it to people: the
// hardware, where it lies on its disk and its size. All of it comes from sysfs, so none of it
// needs the right to open the device.
struct DeviceFacts {
    bool blockDevice = false;
    std::string kernelName;  // "sdb1", "mmcblk0p1", "loop3"
    // "SanDisk Cruzer Blade", "SD card SD32G", "loop device of card.img"; "" when sysfs has no
    // word for it. Printable ASCII only: the strings come from the device itself.
    std::string model;
    int partition = 0;  // the kernel's partition number, 0 for a whole disk
    uint64_t size = 0;  // bytes
    // What udev's database says the device holds ("FAT32", "exFAT") and its label, for a device
    // that Varnel may not read itself; "" when udev does not say.
    std::string fileSystem;
    std::string label;
};

// Facts of `path` when it is a block device; an image gets the default (blockDevice false).
DeviceFacts DeviceFactsOf(const std::string& path, const std::string& sysRoot = SYS_ROOT);
DeviceFacts DeviceFactsOf(dev_t device, const std::string& sysRoot = SYS_ROOT,
                          const std::string& udevData = UDEV_DATA_DIR);
