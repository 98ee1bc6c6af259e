#include "ui/HelpFile.h"

#include <QCoreApplication>
#include <QFileInfo>

QString HelpFilePath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/varnel.html");
}

bool OpenHelpFile(const QString& path, const std::function<bool(const QUrl&)>& open) {
    if (!QFileInfo(path).isFile()) return false;
    open(QUrl::fromLocalFile(path));
    return true;
}
