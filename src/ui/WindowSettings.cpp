/*
 * Carries the window's state between runs through one QSettings store, and works out the
 * destination a recovery starts with. Restoring and saving use the same keys, so a key changed in
 * one must change in the other. The last destination is written separately, by
 * RememberDestination, and takes precedence over a suggested folder.
 */
#include "ui/WindowSettings.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QSettings>
#include <QSplitter>

#include <QSlider>
#include "app/Document.h"
#include "ui/CommandIds.h"
#include "ui/FileList.h"
#include "ui/LetterMemory.h"
#include "ui/MainWindow.h"
#include "ui/ThumbnailGrid.h"
#include "volume/SourceIdentity.h"

namespace {

// The drive's label, else its image's or device's name without the folders.
QString DriveWord(const DriveBinding& binding) {
    const std::string label = IdentifyDrive(binding).label;
    if (!label.empty()) return QString::fromStdString(label);
    // "/home/me/card.img" gives "card" and "/dev/sdb1" gives "sdb1"; only the last extension is
    // dropped.
    return QFileInfo(QString::fromStdString(binding.sourcePath)).completeBaseName();
}

}  // namespace

void RestoreWindowSettings(MainWindow& frame) {
    QSettings settings(QStringLiteral("varnel"), QStringLiteral("varnel-gui"));
    // On a first run the keys are missing; Qt refuses the empty byte arrays and leaves geometry,
    // splitter and columns as they were built.
    frame.restoreGeometry(settings.value("window/geometry").toByteArray());
    frame.splitter->restoreState(settings.value("window/splitter").toByteArray());
    frame.listView->header()->restoreState(settings.value("list/columns").toByteArray());
    frame.Action(ID_FLAT_VIEW)->setChecked(settings.value("view/flat", false).toBool());
    frame.Action(ID_PREVIEW)->setChecked(settings.value("view/preview", false).toBool());
    // The slider is set here, but SaveWindowSettings reads the size from the grid, so the two must
    // agree for the size to last.
    frame.thumbnailSlider->setValue(
        settings.value("view/thumbnailSize", ThumbnailGrid::SIZE_DEFAULT).toInt());
    frame.Action(ID_THUMBNAILS)->setChecked(settings.value("view/thumbnails", false).toBool());
    Document& document = frame.doc;
    // Without a stored value the request keeps its own default.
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
    settings.setValue("list/columns", frame.listView->header()->saveState());
    settings.setValue("view/flat", frame.Action(ID_FLAT_VIEW)->isChecked());
    settings.setValue("view/preview", frame.Action(ID_PREVIEW)->isChecked());
    settings.setValue("view/thumbnails", frame.Action(ID_THUMBNAILS)->isChecked());
    settings.setValue("view/thumbnailSize", frame.thumbnailGrid->ThumbnailSize());
    settings.remove("scan/complete");  // kept by earlier versions, which began with it
    settings.setValue("scan/longNames", frame.doc.scanRequest.longNames);
    RememberDriveLetters(frame.doc.driveTable);
}

void RememberDestination(const std::string& path) {
    QSettings settings(QStringLiteral("varnel"), QStringLiteral("varnel-gui"));
    settings.setValue("recover/destination", QString::fromStdString(path));
}

QString SuggestedDestination(const MainWindow& frame) {
    // The same two names as in the other functions, or this would open a different store.
    QSettings settings(QStringLiteral("varnel"), QStringLiteral("varnel-gui"));
    const QString last = settings.value("recover/destination").toString();
    if (!last.isEmpty()) return last;
    QString word = DriveWord(frame.doc.ScannedSource()).trimmed();
    // A slash in a label would start another folder: "A/B" becomes "A_B".
    word.replace(QLatin1Char('/'), QLatin1Char('_'));
    // A label of blanks is empty after trimming, and the folder name would begin with the dash.
    if (word.isEmpty()) word = QStringLiteral("card");
    return QDir::homePath() + QStringLiteral("/Recovered/") + word + QLatin1Char('-') +
           QDate::currentDate().toString(Qt::ISODate);
}
