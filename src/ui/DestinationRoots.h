#pragma once

#include <iosfwd>
#include <string>
#include <vector>

struct DriveBinding;

// One line of the mount table: the mounted device and where it is mounted.
struct MountEntry {
    std::string device;
    std::string mountPoint;
};

// The lines of a mount table in the /proc/self/mounts format, with the octal escapes of the
// kernel ("\040" for a blank) decoded.
std::vector<MountEntry> ParseMountTable(std::istream& in);

// The places that the destination dialog offers in place of drives, sorted: "/", the mount
// points of the file systems on block devices and the home directory, each once, leaving out
// every one that lies on the scanned `source`.
std::vector<std::string> DestinationRoots(const std::vector<MountEntry>& mounts,
                                          const std::string& home, const DriveBinding& source);

// DestinationRoots of this machine's mount table and the user's home directory.
std::vector<std::string> SystemDestinationRoots(const DriveBinding& source);
