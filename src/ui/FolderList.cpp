/*
 * Moves through a directory tree by clicks: the clicked text is joined to the current path, and a
 * refill then reads that directory from disk. In FOLDERS mode the list refills itself; in DRIVES
 * mode it hands its path to the list in folderList and refills that one. currentPath ends in '/',
 * so a folder name can be appended to it directly.
 */
#include "ui/FolderList.h"

#include <QDir>
#include <QLineEdit>

#include "ui/ImageList.h"

namespace {

QString WithSeparator(const QString& path) {
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

}  // namespace

QStringList VisibleSubfolders(const QString& directory) {
    // QDir takes an empty path for the working directory and would list that instead.
    if (directory.isEmpty()) return {};
    return QDir(directory).entryList(QDir::Dirs | QDir::NoDotAndDotDot,
                                     QDir::Name | QDir::IgnoreCase);
}

FolderList::FolderList(Mode mode, QLineEdit* pathField, QWidget* parent)
    : QListWidget(parent), listMode(mode), pathEdit(pathField) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(16, 16));
    connect(this, &QListWidget::itemClicked, this, &FolderList::OnItemClicked);
}

bool FolderList::Refresh() {
    hasSubfolders = !VisibleSubfolders(currentPath).isEmpty();
    // A folder without subfolders reaches the path field, but currentPath steps back to the listed
    // parent. With "/a/" listed, clicks on the leaves b and c thus give "/a/b/" and then "/a/c/",
    // not "/a/b/c/".
    if (!hasSubfolders && armed && !linked) {
        pathEdit->setText(currentPath);
        currentPath = previousPath;
        return true;
    }
    pathEdit->setText(currentPath);
    clear();
    return listMode == DRIVES ? FillDrives() : FillFolders();
}

bool FolderList::FillDrives() {
    for (const std::string& root : roots) {
        auto* item = new QListWidgetItem(QIcon(ImagePixmap(IMAGE_DRIVE)),
                                         QString::fromStdString(root), this);
        item->setData(TYPE_ROLE, TYPE_DRIVE);
        item->setToolTip(item->text());
    }
    return !roots.empty();
}

bool FolderList::FillFolders() {
    if (currentPath.isEmpty() || !QDir(currentPath).isReadable()) return false;
    for (const QString& name : VisibleSubfolders(currentPath)) {
        auto* item = new QListWidgetItem(QIcon(ImagePixmap(IMAGE_FOLDER)), name, this);
        item->setData(TYPE_ROLE, TYPE_FOLDER);
    }
    return true;
}

void FolderList::OnItemClicked(QListWidgetItem* item) {
    if (item == nullptr) return;
    const QString text = item->text();
    if (item->data(TYPE_ROLE).toInt() == TYPE_DRIVE) {
        item->setSelected(false);  // a drive never stays selected
        currentPath = previousPath = WithSeparator(text);
    } else {
        const QString path = WithSeparator(currentPath + text);
        if (path.size() > pathEdit->maxLength()) return;  // the field could not hold it
        previousPath = currentPath;
        currentPath = path;
    }
    if (listMode == DRIVES) {
        if (folderList == nullptr || !armed) return;
        folderList->currentPath = folderList->previousPath = currentPath;
        // Makes Refresh fill the list even when the new drive has no subfolders; otherwise the
        // folders of the drive before would stay in it.
        folderList->linked = true;
        folderList->Refresh();
        folderList->linked = false;
    } else {
        Refresh();
    }
}
