#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "volume/BlockDevices.h"

struct DriveBinding;

// The places that the destination dialog offers in place of drives, sorted: "/", the mount
// points of the file systems on block devices and the home directory, each once, leaving out
// every one that lies on the scanned `source`.
std::vector<std::string> DestinationRoots(const std::vector<MountEntry>& mounts,
                                          const std::string& home, const DriveBinding& source);

// DestinationRoots of this machine's mount table and the user's home directory.
std::vector<std::string> SystemDestinationRoots(const DriveBinding& source);
