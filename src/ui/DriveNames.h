#pragma once

#include <QString>

struct DriveBinding;

// How a bound drive is named to the user: by what it is rather than by its letter alone.
struct DriveName {
    QString shortText;  // toolbar: "C: card.img"
    QString menuText;   // menu: "Scan &C: card.img, partition 1 (16.0 MiB)"
    QString toolTip;    // the full path, the partition and the size, one per line
};

// The name of `binding`; `fileSystem` ("FAT16", ...) is added once a scan told it.
DriveName NameDrive(const DriveBinding& binding, const QString& fileSystem = {});

// A size in the units people read ("16.0 MiB"), with the exact bytes for tooltips.
QString DisplaySize(quint64 bytes);
QString ExactBytes(quint64 bytes);  // "16,777,216 bytes"
