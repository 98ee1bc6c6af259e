#include "ui/WindowSettings.h"

#include <QHeaderView>
#include <QSettings>
#include <QSplitter>

#include "app/Document.h"
#include "ui/CommandIds.h"
#include "ui/FileList.h"
#include "ui/MainWindow.h"

void RestoreWindowSettings(MainWindow& frame) {
    QSettings settings(QStringLiteral("varnel"), QStringLiteral("varnel-gui"));
    frame.restoreGeometry(settings.value("window/geometry").toByteArray());
    frame.splitter->restoreState(settings.value("window/splitter").toByteArray());
    frame.listView->header()->restoreState(settings.value("list/header").toByteArray());
    Document& document = frame.doc;
    document.scanRequest.longNames =
        settings.value("scan/longNames", document.scanRequest.longNames).toBool();
    frame.Action(ID_LONG_NAMES)->setChecked(document.scanRequest.longNames);
    // The restored name column is the width for the restored option.
    frame.listView->longNamesShown = document.scanRequest.longNames;
}

void SaveWindowSettings(const MainWindow& frame) {
    QSettings settings(QStringLiteral("varnel"), QStringLiteral("varnel-gui"));
    settings.setValue("window/geometry", frame.saveGeometry());
    settings.setValue("window/splitter", frame.splitter->saveState());
    settings.setValue("list/header", frame.listView->header()->saveState());
    settings.remove("scan/complete");  // kept by earlier versions, which began with it
    settings.setValue("scan/longNames", frame.doc.scanRequest.longNames);
}
