/*
 * Answers from sysfs, the udev database and /proc which block devices exist, where a partition
 * lies on its disk, and who has a device mounted or open for writing. Devices are compared by
 * number, not by path, so different names of one device match. Nothing is kept between calls. An
 * attribute that cannot be read comes back as an empty string or 0, just like one that holds that
 * value. The sysfs and udev queries take their directory as a parameter; the mount and process
 * searches read /proc itself.
 */
#include "volume/BlockDevices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kSysfsSectorBytes = 512;  // sysfs "size" and "start" always count these

// Reads the "major:minor" form of a sysfs "dev" file, such as "8:17"; `out` is left alone when the
// text does not fit.
bool ParseDeviceNumber(const std::string& text, dev_t& out) {
    unsigned major = 0;
    unsigned minor = 0;
    char colon = 0;
    std::istringstream in(text);
    if (!(in >> major >> colon >> minor) || colon != ':') return false;
    out = makedev(major, minor);
    return true;
}

// The entry is a symbolic link to the device's real directory. The kernel follows it before
// applying "..", so "/.." after a partition's entry reaches its disk; shortening the path as text
// would break that.
std::string DeviceDirectory(dev_t device, const std::string& sysRoot) {
    return sysRoot + "/dev/block/" + std::to_string(major(device)) + ":" +
           std::to_string(minor(device));
}

// sysfs gives a "partition" file to partitions, not to whole disks.
bool IsPartitionDirectory(const std::string& dir) {
    return fs::exists(dir + "/partition");
}

bool IsSkippedName(const std::string& name) {
    return name.starts_with("ram") || name.starts_with("zram");
}

// Loop nodes exist even with no image attached; the backing file's entry is there only while one
// is.
bool IsUnusedLoop(const std::string& dir, const std::string& name) {
    return name.starts_with("loop") && !fs::exists(dir + "/loop/backing_file");
}

// sysfs writes '/' in device names as '!' ("cciss!c0d0" is /dev/cciss/c0d0).
std::string DevicePathOf(std::string name) {
    std::replace(name.begin(), name.end(), '!', '/');
    return "/dev/" + name;
}

// The caller must have checked that three characters follow `from`.
bool IsOctal(const std::string& text, size_t from) {
    return std::all_of(text.begin() + static_cast<long>(from),
                       text.begin() + static_cast<long>(from) + 3,
                       [](char c) { return c >= '0' && c <= '7'; });
}

// The kernel writes blanks in mount paths as octal escapes: "/media/My\040Card" becomes "/media/My
// Card". A backslash without three octal digits after it is kept as it stands.
std::string DecodeMountField(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field, i + 1)) {
            out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// Compares whole options, so a longer option that merely contains the wanted word does not count.
bool HasOption(const std::string& options, const std::string& wanted) {
    std::istringstream in(options);
    std::string option;
    while (std::getline(in, option, ',')) {
        if (option == wanted) return true;
    }
    return false;
}

}  // namespace

std::string ReadSysAttribute(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// An empty or missing attribute makes stoull throw, as does a number too large for it; both give
// 0.
uint64_t ReadSysNumber(const std::string& path) {
    try {
        return std::stoull(ReadSysAttribute(path));
    } catch (const std::exception&) {
        return 0;
    }
}

std::vector<BlockDeviceEntry> ListBlockDevices(const std::string& sysRoot) {
    std::vector<BlockDeviceEntry> out;
    std::error_code error;
    // With the error code a directory that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& item : fs::directory_iterator(sysRoot + "/class/block", error)) {
        const std::string name = item.path().filename().string();
        const std::string dir = item.path().string();
        if (IsSkippedName(name) || IsUnusedLoop(dir, name)) continue;
        // A card reader's slot without a card has size 0.
        if (ReadSysNumber(dir + "/size") == 0) continue;
        out.push_back({name, DevicePathOf(name)});
    }
    // Directory order is not fixed, and BlockDevicesSignature needs the same devices to give the
    // same text. The order is by character, so "sda10" comes before "sda2".
    std::sort(out.begin(), out.end(),
              [](const BlockDeviceEntry& a, const BlockDeviceEntry& b) { return a.name < b.name; });
    return out;
}

// Number, size in sectors and the disk's sequence number, as in "8:17 15728640 9". The kernel
// gives a new sequence number when the medium changes, so another card of the same size in the
// same slot gets a different stamp.
std::string DeviceStamp(dev_t device, const std::string& sysRoot) {
    const std::string dir = DeviceDirectory(device, sysRoot);
    if (!fs::exists(dir + "/size")) return "";
    // The sequence number belongs to the whole disk, so a partition takes its parent's.
    const std::string disk = IsPartitionDirectory(dir) ? dir + "/.." : dir;
    return std::to_string(major(device)) + ":" + std::to_string(minor(device)) + " " +
           std::to_string(ReadSysNumber(dir + "/size")) + " " + ReadSysAttribute(disk + "/diskseq");
}

// One stamp per line; comparing two signatures shows whether a device came, went or was exchanged
// in between.
std::string BlockDevicesSignature(const std::string& sysRoot) {
    std::string signature;
    for (const BlockDeviceEntry& entry : ListBlockDevices(sysRoot)) {
        dev_t device = 0;
        const std::string number =
            ReadSysAttribute(sysRoot + "/class/block/" + entry.name + "/dev");
        if (ParseDeviceNumber(number, device)) signature += DeviceStamp(device, sysRoot) + "\n";
    }
    return signature;
}

DiskPosition LocateOnDisk(dev_t device, const std::string& sysRoot) {
    const std::string dir = DeviceDirectory(device, sysRoot);
    // A whole disk, or a partition whose parent cannot be read, is reported as its own disk at
    // offset 0 with partition number 0.
    DiskPosition position{device, 0, 0};
    dev_t parent = 0;
    if (IsPartitionDirectory(dir) && ParseDeviceNumber(ReadSysAttribute(dir + "/../dev"), parent)) {
        position.disk = parent;
        // A start of 2048 gives byte 1,048,576, whatever the disk's own sector size is.
        position.offset = ReadSysNumber(dir + "/start") * kSysfsSectorBytes;
        position.partition = static_cast<int>(ReadSysNumber(dir + "/partition"));
    }
    return position;
}

std::vector<KernelPartition> PartitionsOf(dev_t disk, const std::string& sysRoot) {
    std::vector<KernelPartition> out;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(DeviceDirectory(disk, sysRoot), error)) {
        const std::string dir = item.path().string();
        dev_t device = 0;
        // The disk's directory also holds entries such as "queue", which are no partitions.
        if (!IsPartitionDirectory(dir) ||
            !ParseDeviceNumber(ReadSysAttribute(dir + "/dev"), device)) {
            continue;
        }
        out.push_back({device, static_cast<int>(ReadSysNumber(dir + "/partition"))});
    }
    return out;
}

bool IsRemovableDevice(dev_t device, const std::string& sysRoot) {
    const std::string dir = DeviceDirectory(device, sysRoot);
    // Only the whole disk has the "removable" attribute.
    const std::string disk = IsPartitionDirectory(dir) ? dir + "/.." : dir;
    return ReadSysAttribute(disk + "/removable") == "1";
}

std::string UdevProperty(dev_t device, const std::string& key, const std::string& udevData) {
    std::ifstream in(udevData + "/b" + std::to_string(major(device)) + ":" +
                     std::to_string(minor(device)));
    // The "=" keeps a longer key with the same beginning from matching.
    const std::string wanted = "E:" + key + "=";
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(wanted)) return line.substr(wanted.size());
    }
    return "";
}

std::vector<MountEntry> ParseMounts(std::istream& mounts) {
    std::vector<MountEntry> out;
    std::string line;
    while (std::getline(mounts, line)) {
        // Splitting at blanks works because blanks inside a path are still escaped; decoding must
        // come after it.
        std::istringstream fields(line);
        std::string source, target, type, options;
        if (!(fields >> source >> target >> type >> options)) continue;
        out.push_back(
            {DecodeMountField(source), DecodeMountField(target), HasOption(options, "rw")});
    }
    return out;
}

std::optional<MountEntry> FindReadWriteMount(const std::vector<dev_t>& devices) {
    std::ifstream in("/proc/self/mounts");
    for (const MountEntry& mount : ParseMounts(in)) {
        // Only device nodes can be the sources looked for; "proc", "tmpfs" and remote sources
        // are not even looked up, so a dead network mount cannot hang the lock.
        if (!mount.readWrite || !mount.source.starts_with("/dev/")) continue;
        struct stat st {};
        // stat follows links, so a mount made through an alias such as /dev/disk/by-label is found
        // by its device number.
        if (stat(mount.source.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) continue;
        if (std::find(devices.begin(), devices.end(), st.st_rdev) != devices.end()) return mount;
    }
    return std::nullopt;
}

bool AnyMountedReadWrite(const std::vector<dev_t>& devices) {
    return FindReadWriteMount(devices).has_value();
}

namespace {

// Whether the open file `fd` of the process at `process` (a /proc/PID directory) was opened
// for writing: the "flags:" line of its fdinfo, in octal.
bool OpenForWriting(const fs::path& process, const std::string& fd) {
    std::ifstream info(process / "fdinfo" / fd);
    std::string key;
    std::string flags;
    while (info >> key >> flags) {
        if (key == "flags:")
            return (std::strtoul(flags.c_str(), nullptr, 8) & O_ACCMODE) != O_RDONLY;
    }
    return false;
}

// Whether the open file behind `link` (a /proc/PID/fd entry) is one of `devices`. Only what
// names a device node is looked up: following a link to a dead network mount could hang.
bool OpensOneOf(const fs::path& link, const std::vector<dev_t>& devices) {
    char target[PATH_MAX];
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) return false;
    // readlink writes no terminator; the size passed to it left room for this one.
    target[length] = '\0';
    if (std::string_view(target).substr(0, 5) != "/dev/") return false;
    struct stat st {};
    return stat(target, &st) == 0 && S_ISBLK(st.st_mode) &&
           std::find(devices.begin(), devices.end(), st.st_rdev) != devices.end();
}

// Processes have all-digit names, which leaves out "self" and "sys".
bool IsProcessDirectory(const fs::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Returns the first writer found; this process's own descriptors are passed over.
std::optional<DeviceWriter> FindDeviceWriter(const std::vector<dev_t>& devices) {
    const std::string self = std::to_string(getpid());
    // Processes come and go while they are looked at, and another user's open files are not
    // ours to see: what cannot be read is passed over.
    std::error_code error;
    // increment with an error code is used because ++ would throw. The inner loop has its own
    // code, so a process whose files cannot be listed does not end the search.
    for (fs::directory_iterator process("/proc", error), end; !error && process != end;
         process.increment(error)) {
        if (!IsProcessDirectory(*process) || process->path().filename() == self) continue;
        std::error_code fdError;
        for (fs::directory_iterator fd(process->path() / "fd", fdError); !fdError && fd != end;
             fd.increment(fdError)) {
            if (!OpensOneOf(fd->path(), devices)) continue;
            if (!OpenForWriting(process->path(), fd->path().filename().string())) continue;
            std::ifstream comm(process->path() / "comm");
            DeviceWriter writer{std::atoi(process->path().filename().c_str()), {}};
            // The name stays empty if the process has ended by now; its number is still returned.
            std::getline(comm, writer.program);
            return writer;
        }
    }
    return std::nullopt;
}
