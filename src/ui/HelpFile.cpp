/*
 * Finds the help page by testing for a file beside the executable and otherwise returning the
 * installed path untested, which OpenHelpFile checks before it calls the handler.
 */
#include "ui/HelpFile.h"

#include <QCoreApplication>
#include <QFileInfo>

QString HelpFilePath() {
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/varnel.html");
    if (QFileInfo(beside).isFile()) return beside;
    // Installed: <prefix>/bin/varnel-gui and <prefix>/share/doc/varnel/varnel.html.
    return QCoreApplication::applicationDirPath() +
           QStringLiteral("/../share/doc/varnel/varnel.html");
}

bool OpenHelpFile(const QString& path, const std::function<bool(const QUrl&)>& open) {
    if (!QFileInfo(path).isFile()) return false;
    return open(QUrl::fromLocalFile(path));
}
