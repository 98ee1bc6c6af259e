/*
 * Turns what is known about a drive into three texts: a short one, a menu entry and a tooltip of
 * several lines. NameDrive first settles type, label, partition and size, choosing between the
 * source's own data and the device facts, and then builds all three from those values. Parts that
 * are empty or zero are left out. Just the short and menu texts go through MenuSafe, since the
 * tooltip shows a single ampersand as it is.
 */
#include "ui/DriveNames.h"

#include <QFileInfo>
#include <QLocale>
#include <QStringList>

#include "volume/DeviceFacts.h"
#include "volume/DriveTable.h"
#include "volume/HumanSize.h"
#include "volume/SourceIdentity.h"

namespace {

// Menu and toolbar texts take '&' for their mnemonic; one that comes from a name is doubled to
// stay itself.
QString MenuSafe(QString text) {
    // A label "A&B" becomes "A&&B", which a menu shows as "A&B".
    return text.replace('&', QStringLiteral("&&"));
}

}  // namespace

QString DriveSourceName(const DriveBinding& binding, const DeviceFacts& device) {
    const QString file = QFileInfo(QString::fromStdString(binding.sourcePath)).fileName();
    // Without a model the file name stands in: "/home/u/card.img" gives "card.img". With one, the
    // kernel name follows in brackets, as in "Reader (sdb)".
    if (device.model.empty()) return file;
    const QString model = QString::fromStdString(device.model);
    return device.kernelName.empty()
               ? model
               : model + " (" + QString::fromStdString(device.kernelName) + ')';
}

QString DisplaySize(quint64 bytes) {
    return QString::fromStdString(HumanSize(bytes));
}

QString ExactBytes(quint64 bytes) {
    return QLocale::system().toString(bytes) +
           (bytes == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
}

DriveName NameDrive(const DriveBinding& binding, const SourceIdentity& identity,
                    const DeviceFacts& device, const QString& access) {
    const QString letter = QChar::fromLatin1(binding.letter);
    const QString path = QString::fromStdString(binding.sourcePath);
    const QString source = DriveSourceName(binding, device);
    // What udev says stands in for what Varnel could not read itself.
    const bool read = identity.content != SourceContent::Unreadable;
    const QString type = QString::fromStdString(read ? identity.TypeName() : device.fileSystem);
    // Type and label switch together on the same test, so a source that was read but has no label
    // does not borrow the device's. Trimming makes a label of blanks count as none.
    const QString label = QString::fromStdString(read ? identity.label : device.label).trimmed();
    // A partition of the source's own table, or the kernel's partition device.
    const int partition = binding.partition != 0 ? binding.partition : device.partition;
    // Zero means unknown: the device's size fills in, and if that is zero too, the size is left
    // out everywhere.
    const uint64_t size = identity.size != 0 ? identity.size : device.size;

    QStringList details;
    if (!type.isEmpty()) details << (label.isEmpty() ? type : type + " \"" + label + '"');
    if (size != 0) details << DisplaySize(size);

    DriveName name;
    // The short text uses the bare model, without the kernel name that source carries.
    const QString shortSource =
        device.model.empty() ? source : QString::fromStdString(device.model);
    name.shortText =
        letter + QStringLiteral(": ") + MenuSafe(label.isEmpty() ? shortSource : label);
    // Removal outranks a lock, so a drive with both gets one suffix, "(removed)".
    if (binding.vanished) {
        name.shortText += QStringLiteral(" (removed)");
    } else if (!access.isEmpty()) {
        name.shortText += QStringLiteral(" (locked)");
    }
    QString menu = source;
    if (partition != 0) menu += QStringLiteral(", partition %1").arg(partition);
    if (!details.isEmpty()) menu += QStringLiteral(" (%1)").arg(details.join(", "));
    if (!access.isEmpty()) menu += QStringLiteral(" \u2014 ") + access;
    // MenuSafe covers just the part made of names; the single ampersand before the letter has to
    // survive as the mnemonic. Letter C, source "R&D.img" and partition 1 without details give
    // "Scan &C: R&&D.img, partition 1".
    name.menuText = QStringLiteral("Scan &%1: ").arg(letter) + MenuSafe(menu);
    QStringList tip{QStringLiteral("Drive %1: %2").arg(letter, path)};
    if (!device.model.empty()) tip << QString::fromStdString(device.model);
    if (partition != 0) tip << QStringLiteral("Partition %1").arg(partition);
    tip << (binding.removable ? QStringLiteral("Removable") : QStringLiteral("Fixed"));
    if (!type.isEmpty()) tip << type;
    if (!label.isEmpty()) tip << QStringLiteral("Label \"%1\"").arg(label);
    if (size != 0) tip << DisplaySize(size) + QStringLiteral(" (") + ExactBytes(size) + ')';
    if (!access.isEmpty()) tip << access.left(1).toUpper() + access.mid(1);
    name.toolTip = tip.join('\n');
    return name;
}
