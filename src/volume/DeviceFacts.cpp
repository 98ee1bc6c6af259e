/*
 * Gathers a description of a block device from sysfs and udev's records. The path overload only
 * turns a block device node into its number; the other one resolves that number to a sysfs
 * directory, finds the disk above a partition and fills in the facts from both. Text that comes
 * from the device passes through Printable before it is stored in the model, file system or label.
 */
#include "volume/DeviceFacts.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>

#include "volume/SourceIdentity.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kSysfsSectorBytes = 512;

// Device strings are what the hardware reports, padded with blanks and sometimes worse: only
// printable ASCII is kept, anything else becomes '?'.
std::string Printable(const std::string& text) {
    std::string out;
    for (const char c : text) out += c >= 0x20 && c < 0x7F ? c : '?';
    const size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

std::string Attribute(const std::string& path) {
    return Printable(ReadSysAttribute(path));
}

// The name of the hardware of a whole disk's sysfs directory.
std::string HardwareName(const std::string& disk) {
    // Tries the sources in turn: a model, then a card's name, then a loop device's backing file,
    // of which only the file name is shown. The first one that is not empty decides.
    if (const std::string model = Attribute(disk + "/device/model"); !model.empty()) {
        const std::string vendor = Attribute(disk + "/device/vendor");
        // SATA disks give their bus as the vendor, and many models start with their vendor.
        if (vendor.empty() || vendor == "ATA" || model.starts_with(vendor)) return model;
        return vendor + " " + model;
    }
    if (const std::string card = Attribute(disk + "/device/name"); !card.empty()) {
        const std::string type = Attribute(disk + "/device/type");  // "SD", "MMC"
        return (type.empty() ? std::string("Card") : type + " card") + " " + card;
    }
    if (const std::string backing = ReadSysAttribute(disk + "/loop/backing_file");
        !backing.empty()) {
        return "loop device of " + Printable(fs::path(backing).filename().string());
    }
    return "";
}

}  // namespace

DeviceFacts DeviceFactsOf(const std::string& path, const std::string& sysRoot) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return {};
    return DeviceFactsOf(st.st_rdev, sysRoot);
}

DeviceFacts DeviceFactsOf(dev_t device, const std::string& sysRoot, const std::string& udevData) {
    const std::string link = sysRoot + "/dev/block/" + std::to_string(major(device)) + ":" +
                             std::to_string(minor(device));
    std::error_code error;
    // Resolving the link turns ".../dev/block/8:1" into the real directory, whose last part is the
    // kernel name and whose parent, for a partition, is the disk. If that fails, only blockDevice
    // is set.
    const fs::path dir = fs::canonical(link, error);
    DeviceFacts facts;
    facts.blockDevice = true;
    if (error) return facts;
    facts.kernelName = dir.filename().string();
    facts.partition = LocateOnDisk(device, sysRoot).partition;
    // parent_path only cuts the text of the path, so it finds the disk only because `dir` is
    // already resolved.
    const std::string disk = facts.partition != 0 ? dir.parent_path().string() : dir.string();
    facts.model = HardwareName(disk);
    // Counted in 512-byte units: a "size" of 2048 gives 1048576 bytes, and an unreadable one gives
    // 0.
    facts.size = ReadSysNumber(dir.string() + "/size") * kSysfsSectorBytes;
    // Filled with udev's type and version only, to get the type's name from TypeName.
    SourceIdentity udev;
    udev.type = UdevProperty(device, "ID_FS_TYPE", udevData);
    udev.version = UdevProperty(device, "ID_FS_VERSION", udevData);
    facts.fileSystem = Printable(udev.TypeName());
    facts.label = Printable(UdevProperty(device, "ID_FS_LABEL", udevData));
    return facts;
}
