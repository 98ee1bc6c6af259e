#include "recover/DestinationCheck.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "seams/MessageSink.h"
#include "volume/DriveTable.h"

namespace {

constexpr const char* SELECT_A_PATH = "Please select a path.";
constexpr const char* SCANNED_DRIVE =
    "You cannot save the files to the drive where they were located.";
constexpr const char* INVALID_PATH = "Invalid Path.";
constexpr const char* CANNOT_CREATE = "Could not create directory\n";
constexpr mode_t NEW_DIRECTORY_MODE = 0777;  // less the umask
constexpr int STACK_DEPTH_MAX = 8;           // device-mapper and md layers looked through

std::nullopt_t Refuse(MessageSink& messages, const std::string& text) {
    messages.Show(text, MB_ICONEXCLAMATION);
    return std::nullopt;
}

// "~" and a leading "~/" stand for the home directory.
std::string ExpandHome(const std::string& typed) {
    if (typed != "~" && typed.rfind("~/", 0) != 0) return typed;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return typed;
    std::string prefix = home;
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    std::string expanded = prefix + typed.substr(1);
    return expanded.empty() ? "/" : expanded;
}

// `path` less its last component; "" stands for the root.
std::string CutLastComponent(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The status of `path` or, when it does not exist, of its nearest existing ancestor.
bool StatNearestExisting(std::string path, struct stat& st) {
    while (!path.empty()) {
        if (stat(path.c_str(), &st) == 0) return true;
        path = CutLastComponent(path);
    }
    return stat("/", &st) == 0;
}

namespace fs = std::filesystem;

// The sysfs directory of block device `device`; empty when the system shows none.
fs::path SysfsNode(dev_t device) {
    std::error_code ec;
    fs::path node =
        fs::canonical(fs::path("/sys/dev/block") /
                          (std::to_string(major(device)) + ":" + std::to_string(minor(device))),
                      ec);
    return ec ? fs::path() : node;
}

bool ReadDeviceNumber(const fs::path& file, dev_t& device) {
    std::ifstream in(file);
    unsigned majorNumber = 0;
    unsigned minorNumber = 0;
    char colon = 0;
    if (!(in >> majorNumber >> colon >> minorNumber) || colon != ':') return false;
    device = makedev(majorNumber, minorNumber);
    return true;
}

// `device` and the devices it is built on, as sysfs shows them: the disk that holds a
// partition, the devices under a mapped or RAID device, and theirs.
void CollectUnderlyingDevices(dev_t device, int depth, std::set<dev_t>& found) {
    if (!found.insert(device).second || depth > STACK_DEPTH_MAX) return;
    const fs::path node = SysfsNode(device);
    if (node.empty()) return;
    std::error_code ec;
    dev_t other{};
    if (fs::exists(node / "partition", ec) && ReadDeviceNumber(node.parent_path() / "dev", other))
        CollectUnderlyingDevices(other, depth + 1, found);
    for (const auto& slave : fs::directory_iterator(node / "slaves", ec)) {
        if (ReadDeviceNumber(slave.path() / "dev", other))
            CollectUnderlyingDevices(other, depth + 1, found);
    }
}

// Whether `device` is a loop device that reads the file `file`.
bool LoopBackedBy(dev_t device, const struct stat& file) {
    const fs::path node = SysfsNode(device);
    if (node.empty()) return false;
    std::ifstream in(node / "loop" / "backing_file");
    std::string backing;
    struct stat st {};
    return std::getline(in, backing) && stat(backing.c_str(), &st) == 0 &&
           st.st_dev == file.st_dev && st.st_ino == file.st_ino;
}

}  // namespace

bool LiesOnSource(const std::string& path, const DriveBinding& binding) {
    if (binding.sourcePath.empty()) return false;
    struct stat source {};
    struct stat destination {};
    if (stat(binding.sourcePath.c_str(), &source) != 0) return false;
    if (!StatNearestExisting(path, destination)) return false;
    std::set<dev_t> underlying;
    CollectUnderlyingDevices(destination.st_dev, 0, underlying);
    if (S_ISBLK(source.st_mode)) return underlying.count(source.st_rdev) != 0;
    if (destination.st_dev == source.st_dev && destination.st_ino == source.st_ino) return true;
    for (dev_t device : underlying) {
        if (LoopBackedBy(device, source)) return true;
    }
    return false;
}

namespace {

// Creates the directories of `path` (absolute, no trailing '/') that do not exist yet, one
// after another; on failure `failed` is the one that could not be made.
bool CreateMissingDirectories(const std::string& path, std::string& failed) {
    struct stat st {};
    std::string existing = path;
    while (!existing.empty() && stat(existing.c_str(), &st) != 0)
        existing = CutLastComponent(existing);
    while (existing.size() < path.size()) {
        existing += '/';
        size_t end = path.find('/', existing.size());
        existing += path.substr(existing.size(), end - existing.size());
        if (mkdir(existing.c_str(), NEW_DIRECTORY_MODE) == 0) continue;
        if (errno == EEXIST && stat(existing.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        failed = existing;
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> AcceptDestination(const std::string& typed, const DriveBinding& scanned,
                                             MessageSink& messages) {
    const std::string expanded = ExpandHome(typed);
    if (expanded.size() > static_cast<size_t>(DESTINATION_PATH_MAX) ||
        expanded.find('\0') != std::string::npos)
        return Refuse(messages, INVALID_PATH);
    if (expanded.empty() || expanded[0] != '/') return Refuse(messages, SELECT_A_PATH);
    // Where nothing is bound to the drive being examined, nothing is refused.
    if (LiesOnSource(expanded, scanned)) return Refuse(messages, SCANNED_DRIVE);

    std::string path = expanded;
    if (path.back() == '/') path.pop_back();  // "/data/" and "/data" are the same
    if (!path.empty() && path.back() == '/') return Refuse(messages, INVALID_PATH);
    if (path.empty()) return expanded;  // the root: the bare drive

    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) return Refuse(messages, INVALID_PATH);
        return expanded;
    }
    std::string failed;
    if (!CreateMissingDirectories(path, failed)) return Refuse(messages, CANNOT_CREATE + failed);
    return expanded;
}
