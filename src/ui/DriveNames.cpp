#include "ui/DriveNames.h"

#include <QFileInfo>
#include <QLocale>
#include <QStringList>

#include "volume/DriveTable.h"

namespace {

// The bytes of the volume: its partition's length, else the whole source.
quint64 VolumeBytes(const DriveBinding& binding) {
    if (binding.length != 0) return binding.length;
    const qint64 size = QFileInfo(QString::fromStdString(binding.sourcePath)).size();
    return size > 0 ? static_cast<quint64>(size) - binding.offset : 0;
}

}  // namespace

QString DisplaySize(quint64 bytes) {
    return QLocale::system().formattedDataSize(static_cast<qint64>(bytes), 1,
                                               QLocale::DataSizeIecFormat);
}

QString ExactBytes(quint64 bytes) {
    return QLocale::system().toString(bytes) +
           (bytes == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
}

DriveName NameDrive(const DriveBinding& binding, const QString& fileSystem) {
    const QString letter = QChar::fromLatin1(binding.letter);
    const QString path = QString::fromStdString(binding.sourcePath);
    const QString source = QFileInfo(path).fileName();
    const quint64 bytes = VolumeBytes(binding);

    QStringList details;
    if (binding.partition != 0) details << QStringLiteral("partition %1").arg(binding.partition);
    if (!fileSystem.isEmpty()) details << fileSystem;
    if (bytes != 0) details << DisplaySize(bytes);

    DriveName name;
    name.shortText = letter + QStringLiteral(": ") + source;
    name.menuText = QStringLiteral("Scan &%1: %2").arg(letter, source);
    if (!details.isEmpty()) name.menuText += QStringLiteral(" (%1)").arg(details.join(", "));
    QStringList tip{QStringLiteral("Drive %1: %2").arg(letter, path)};
    if (binding.partition != 0) tip << QStringLiteral("Partition %1").arg(binding.partition);
    tip << (binding.removable ? QStringLiteral("Removable") : QStringLiteral("Fixed"));
    if (!fileSystem.isEmpty()) tip << fileSystem;
    if (bytes != 0) tip << DisplaySize(bytes) + QStringLiteral(" (") + ExactBytes(bytes) + ')';
    name.toolTip = tip.join('\n');
    return name;
}
