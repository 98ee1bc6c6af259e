/*
 * Turns what is already known about a bound source into the texts of one drive chooser row and the
 * single action offered with it; no device is read here. DescribeDriveRow fills the naming cells
 * first, then hands the row to SetState, which tests the obstacles from removed, through no
 * access, to mounted, and stops at the first that holds. A row starts without a fix, so a state
 * that sets none offers none.
 */
#include "ui/DriveRow.h"

#include "ui/DriveNames.h"
#include "volume/BlockDevices.h"
#include "volume/DeviceFacts.h"
#include "volume/DriveTable.h"
#include "volume/SourceIdentity.h"
#include "volume/SourceProblems.h"

namespace {

void SetState(DriveRow& row, const DriveBinding& binding, const std::optional<MountEntry>& mount,
              bool diskService) {
    // Tested first because no fix helps a device that is gone, even if openError or a mount is
    // still recorded for it.
    if (binding.vanished) {
        row.state = QStringLiteral("Removed");
        row.stateTip = QStringLiteral("What was found on it stays until another drive is scanned.");
        return;
    }
    // openError may still be set after an administrator's grant, so granted overrules it and the
    // row goes on to the mount test.
    if (binding.openError != 0 && !binding.granted) {
        row.state = QStringLiteral("No access");
        if (diskService) {
            row.fix = DriveFix::OpenAsAdministrator;
            row.fixText = QStringLiteral("Open as &administrator");
            row.stateTip = QStringLiteral(
                "Your account may not read this device. The system asks for an administrator's "
                "password and then opens it for reading only.");
        } else {
            row.fix = DriveFix::OpenImageInstead;
            row.fixText = QStringLiteral("Open an &image instead");
            row.stateTip =
                QString::fromStdString(OpenNeedsText(binding.sourcePath, binding.openError));
        }
        return;
    }
    if (mount) {
        const QString where = QString::fromStdString(mount->mountPoint);
        row.state = QStringLiteral("Mounted read-write on %1").arg(where);
        row.stateTip = QStringLiteral(
            "The system may write to it while it is read, and every write can overwrite a "
            "deleted file. Unmount it first.");
        if (diskService) {
            row.fix = DriveFix::Unmount;
            row.fixText = QStringLiteral("&Unmount");
        } else {
            row.fix = DriveFix::OpenImageInstead;
            row.fixText = QStringLiteral("Open an &image instead");
        }
        return;
    }
    row.state = binding.granted ? QStringLiteral("Ready (opened as administrator)")
                                : QStringLiteral("Ready");
}

}  // namespace

DriveRow DescribeDriveRow(const DriveBinding& binding, const SourceIdentity& identity,
                          const DeviceFacts& device, const std::optional<MountEntry>& mount,
                          bool diskService) {
    DriveRow row;
    row.letter = binding.letter;
    // The arg() binds to the literal alone, so a "%1" inside a file name is left as it is.
    row.source = DriveSourceName(binding, device) + QStringLiteral(" (%1:)").arg(binding.letter);
    // What udev says stands in for what Varnel could not read itself.
    const bool read = identity.content != SourceContent::Unreadable;
    row.fileSystem = QString::fromStdString(read ? identity.TypeName() : device.fileSystem);
    row.label = QString::fromStdString(read ? identity.label : device.label).trimmed();
    const int partition = binding.partition != 0 ? binding.partition : device.partition;
    if (partition != 0) row.partition = QString::number(partition);
    // Tested apart from read: content that was readable but gives size 0 still takes the device's
    // size, and 0 from both leaves the cell empty.
    const uint64_t size = identity.size != 0 ? identity.size : device.size;
    if (size != 0) row.size = DisplaySize(size);
    SetState(row, binding, mount, diskService);
    return row;
}
