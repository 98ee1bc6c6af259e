#pragma once

#include <QString>
#include <optional>

struct DeviceFacts;
struct DriveBinding;
struct MountEntry;
struct SourceIdentity;

// What stands between the user and a drive, and the one action that removes it.
enum class DriveFix {
    None,                 // ready to scan, or nothing the program can do (a removed card)
    OpenAsAdministrator,  // the desktop's disk service opens it once the user agrees
    Unmount,              // mounted read-write: the system may write while it is read
    OpenImageInstead,     // no way in from here: an image made by someone who may read it
};

// One source as the drive chooser lists it: what it is, how large, what it holds, and
// whether it can be scanned now.
struct DriveRow {
    char letter = 0;
    QString source;      // "card.img", "SanDisk Cruzer Blade (sdb1)" — followed by "(C:)"
    QString size;        // "16 MiB"
    QString fileSystem;  // "FAT32"
    QString label;       // "EOS_DIGITAL"
    QString partition;   // "1", or "" for a source without a partition table
    QString state;       // "Ready", "No access", "Mounted read-write on /media/card", "Removed"
    QString stateTip;    // why, and what the fix does
    DriveFix fix = DriveFix::None;
    QString
        fixText;  // the fix's button: "Open as administrator", "Unmount", "Open an image instead"
};

// The row of `binding` from what its volume holds, what sysfs says of its device, the
// read-write mount that stands in its way (ReadWriteMountOf) and whether the disk service is
// there to open or unmount it.
DriveRow DescribeDriveRow(const DriveBinding& binding, const SourceIdentity& identity,
                          const DeviceFacts& device, const std::optional<MountEntry>& mount,
                          bool diskService);
