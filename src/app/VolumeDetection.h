#pragma once

#include <string>

class DriveTable;
class RawDiskDevice;

// The kinds of volume the drive command builds.
enum class VolumeKind { Fat, Fat32, Exfat };

// Which kind of volume a drive holds, asked the way the drive command asks it: exFAT by the
// name in its boot sector (its zeroed parameter block would read as FAT32), else FAT32 where
// the FAT query says so, else FAT12/FAT16, also when nothing can be read: that volume's scan
// then says why. Asked of the device the volume will be read from, whose sector cache then
// holds the boot sector already.
VolumeKind DetectVolumeKind(RawDiskDevice& device, char letter);

// The name of the file system on a drive as `varnel drives` lists it: "FAT12", "FAT16",
// "FAT32" or "exFAT", "unreadable" when its boot sector cannot be read, "invalid" when it
// holds no valid FAT parameter block. Nothing is scanned.
std::string DetectFileSystemName(const DriveTable& table, char letter);
