#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "volume/BlockDevices.h"

// What a drive is in words that stay the same from one run to the next for as long as the
// image or the device does, so that the drive can keep its letter: the image's canonical path,
// or the disk's serial number (its model and size where it reports none, the backing file of a
// loop device), each with the volume's byte offset on the image or disk. A disk bound through
// its partition table and the kernel's partition device of the same volume are one identity.
// "" when the source cannot be told (a block device that sysfs does not know).
std::string DriveIdentity(const std::string& sourcePath, bool blockDevice, uint64_t offset);
// The identity of the volume at `offset` on the block device `device`.
std::string DeviceVolumeIdentity(dev_t device, uint64_t offset,
                                 const std::string& sysRoot = SYS_ROOT,
                                 const std::string& udevData = UDEV_DATA_DIR);
