#pragma once

#include <QString>

struct DriveBinding;
struct SourceIdentity;

// How a bound drive is named to the user: by what it is rather than by its letter alone.
struct DriveName {
    QString shortText;  // toolbar: "C: card.img"
    QString menuText;   // menu: "Scan &C: card.img, partition 1 (FAT16 "PHOTOS", 16 MiB)"
    QString toolTip;    // the full path, partition, file system, label and size, one a line
};

// The name of `binding` from what its volume holds (IdentifyDrive).
DriveName NameDrive(const DriveBinding& binding, const SourceIdentity& identity);

// A size in the units people read ("16 MiB"), and the exact bytes for tooltips.
QString DisplaySize(quint64 bytes);
QString ExactBytes(quint64 bytes);  // "16,777,216 bytes"
