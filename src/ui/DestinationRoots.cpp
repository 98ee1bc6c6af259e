/*
 * Collects candidate folders for the recovered files and drops those on the drive being scanned,
 * since writing there could overwrite the deleted data.
 */
#include "ui/DestinationRoots.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "recover/DestinationCheck.h"
#include "volume/DriveTable.h"

std::vector<std::string> DestinationRoots(const std::vector<MountEntry>& mounts,
                                          const std::string& home, const DriveBinding& source) {
    // The set both sorts the paths and removes duplicates, such as a root file system that is also
    // in the mount table.
    std::set<std::string> roots{"/"};
    for (const MountEntry& mount : mounts) {
        // A mount of "/dev/sda1" passes; one whose source is "tmpfs" does not.
        if (mount.source.rfind("/dev/", 0) == 0 && !mount.mountPoint.empty())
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
    return DestinationRoots(ParseMounts(table), home != nullptr ? home : "", source);
}
