#include "ui/DestinationRoots.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "recover/DestinationCheck.h"
#include "volume/DriveTable.h"

namespace {

bool IsOctalDigit(char c) {
    return c >= '0' && c <= '7';
}

// "\040" and the other octal escapes of a mount table field.
std::string DecodeMountField(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        const bool escape = field[i] == '\\' && i + 3 < field.size() &&
                            IsOctalDigit(field[i + 1]) && IsOctalDigit(field[i + 2]) &&
                            IsOctalDigit(field[i + 3]);
        if (escape) {
            out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

}  // namespace

std::vector<MountEntry> ParseMountTable(std::istream& in) {
    std::vector<MountEntry> mounts;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint;
        if (fields >> device >> mountPoint)
            mounts.push_back({DecodeMountField(device), DecodeMountField(mountPoint)});
    }
    return mounts;
}

std::vector<std::string> DestinationRoots(const std::vector<MountEntry>& mounts,
                                          const std::string& home, const DriveBinding& source) {
    std::set<std::string> roots{"/"};
    for (const MountEntry& mount : mounts) {
        if (mount.device.rfind("/dev/", 0) == 0 && !mount.mountPoint.empty())
            roots.insert(mount.mountPoint);
    }
    if (!home.empty() && home[0] == '/') roots.insert(home);
    std::vector<std::string> offered;
    for (const std::string& root : roots) {
        if (!LiesOnSource(root, source)) offered.push_back(root);
    }
    return offered;
}

std::vector<std::string> SystemDestinationRoots(const DriveBinding& source) {
    std::ifstream table("/proc/self/mounts");
    const char* home = std::getenv("HOME");
    return DestinationRoots(ParseMountTable(table), home != nullptr ? home : "", source);
}
