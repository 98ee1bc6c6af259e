#include "ui/DriveNames.h"

#include <QFileInfo>
#include <QLocale>
#include <QStringList>

#include "volume/DriveTable.h"
#include "volume/HumanSize.h"
#include "volume/SourceIdentity.h"

QString DisplaySize(quint64 bytes) {
    return QString::fromStdString(HumanSize(bytes));
}

QString ExactBytes(quint64 bytes) {
    return QLocale::system().toString(bytes) +
           (bytes == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
}

DriveName NameDrive(const DriveBinding& binding, const SourceIdentity& identity) {
    const QString letter = QChar::fromLatin1(binding.letter);
    const QString path = QString::fromStdString(binding.sourcePath);
    const QString source = QFileInfo(path).fileName();
    const QString type = QString::fromStdString(identity.TypeName());
    const QString label = QString::fromStdString(identity.label).trimmed();

    QStringList details;
    if (!type.isEmpty()) details << (label.isEmpty() ? type : type + " \"" + label + '"');
    if (identity.size != 0) details << DisplaySize(identity.size);

    DriveName name;
    name.shortText = letter + QStringLiteral(": ") + (label.isEmpty() ? source : label);
    name.menuText = QStringLiteral("Scan &%1: %2").arg(letter, source);
    if (binding.partition != 0)
        name.menuText += QStringLiteral(", partition %1").arg(binding.partition);
    if (!details.isEmpty()) name.menuText += QStringLiteral(" (%1)").arg(details.join(", "));
    QStringList tip{QStringLiteral("Drive %1: %2").arg(letter, path)};
    if (binding.partition != 0) tip << QStringLiteral("Partition %1").arg(binding.partition);
    tip << (binding.removable ? QStringLiteral("Removable") : QStringLiteral("Fixed"));
    if (!type.isEmpty()) tip << type;
    if (!label.isEmpty()) tip << QStringLiteral("Label \"%1\"").arg(label);
    if (identity.size != 0)
        tip << DisplaySize(identity.size) + QStringLiteral(" (") + ExactBytes(identity.size) + ')';
    name.toolTip = tip.join('\n');
    return name;
}
