#pragma once

#include <QString>

struct DeviceFacts;
struct DriveBinding;
struct SourceIdentity;

// How a bound drive is named to the user: by what it is rather than by its letter alone.
struct DriveName {
    // toolbar: "C: card.img", "D: PHOTOS", "E: SanDisk Cruzer Blade"; like the menu text, with
    // a '&' of a name doubled; "(locked)" after a device the user may not open,
    // "(removed)" after one that went
    QString shortText;
    // menu: "Scan &C: card.img, partition 1 (FAT16 "PHOTOS", 16 MiB)",
    //       "Scan &E: SanDisk Cruzer Blade (sdb1), partition 1 (FAT32, 15 GiB)"
    QString menuText;
    QString toolTip;  // the full path, hardware, partition, file system, label and size, one a line
};

// The name of `binding` from what its volume holds (IdentifyDrive) and, for a block device,
// what sysfs says of it (DeviceFactsOf). `access` says why a device the user may not open
// cannot be read, or how it will be ("needs root (sudo) or membership of the group disk"), or
// that it went; empty for the others.
DriveName NameDrive(const DriveBinding& binding, const SourceIdentity& identity,
                    const DeviceFacts& device, const QString& access = {});

// The source as people know it: the image's file name, or the device's hardware with the
// kernel's name of it ("SanDisk Cruzer Blade (sdb1)").
QString DriveSourceName(const DriveBinding& binding, const DeviceFacts& device);

// A size in the units people read ("16 MiB"), and the exact bytes for tooltips.
QString DisplaySize(quint64 bytes);
QString ExactBytes(quint64 bytes);  // "16,777,216 bytes"
