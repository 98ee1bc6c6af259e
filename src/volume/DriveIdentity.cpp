/*
 * Builds a text key for a volume from what it lies on and its byte offset there. Images go by
 * path; block devices are first traced to their whole disk, which is then named by the first
 * source that answers. An empty disk name makes the whole identity empty.
 */
#include "volume/DriveIdentity.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>

#include "volume/DeviceFacts.h"

namespace fs = std::filesystem;

namespace {

std::string DiskDirectory(dev_t disk, const std::string& sysRoot) {
    return sysRoot + "/dev/block/" + std::to_string(major(disk)) + ":" +
           std::to_string(minor(disk));
}

// The whole disk as its hardware names it: udev's serial, else what sysfs knows of it.
std::string DiskName(dev_t disk, const std::string& sysRoot, const std::string& udevData) {
    if (const std::string serial = UdevProperty(disk, "ID_SERIAL", udevData); !serial.empty())
        return "serial " + serial;
    const std::string directory = DiskDirectory(disk, sysRoot);
    if (const std::string backing = ReadSysAttribute(directory + "/loop/backing_file");
        !backing.empty())
        return "loop of " + backing;
    const DeviceFacts facts = DeviceFactsOf(disk, sysRoot, udevData);
    // A size alone is enough for a name; with neither there is nothing to tell disks apart.
    if (facts.model.empty() && facts.size == 0) return "";
    return "model " + facts.model + " of " + std::to_string(facts.size) + " bytes";
}

}  // namespace

std::string DriveIdentity(const std::string& sourcePath, bool blockDevice, uint64_t offset) {
    if (!blockDevice) {
        std::error_code error;
        // Resolves symlinks and also accepts a path whose last parts do not exist.
        const fs::path canonical = fs::weakly_canonical(sourcePath, error);
        return "image " + (error ? sourcePath : canonical.string()) + " at " +
               std::to_string(offset);
    }
    struct stat st {};
    if (stat(sourcePath.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return "";
    return DeviceVolumeIdentity(st.st_rdev, offset);
}

std::string DeviceVolumeIdentity(dev_t device, uint64_t offset, const std::string& sysRoot,
                                 const std::string& udevData) {
    const DiskPosition position = LocateOnDisk(device, sysRoot);
    const std::string disk = DiskName(position.disk, sysRoot, udevData);
    if (disk.empty()) return "";
    // A partition starting at byte 1048576 with offset 0 and its disk with offset 1048576 both end
    // in "at 1048576".
    return "device " + disk + " at " + std::to_string(position.offset + offset);
}
