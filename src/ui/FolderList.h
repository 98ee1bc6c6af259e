#pragma once

#include <QListWidget>
#include <string>
#include <vector>

class QLineEdit;

// One of the two lists of the destination dialog: the places to start from (mode DRIVES) or
// the folders of the current path (mode FOLDERS). A click writes the clicked path into the
// dialog's path field. A folder with visible subfolders is entered; one without is only
// chosen. Hidden folders, "." and ".." are never listed.
class FolderList : public QListWidget {
    Q_OBJECT
  public:
    enum Mode { DRIVES = 0, FOLDERS = 1 };
    static constexpr int TYPE_ROLE = Qt::UserRole;
    static constexpr int TYPE_DRIVE = 1;
    static constexpr int TYPE_FOLDER = 2;

    FolderList(Mode mode, QLineEdit* pathField, QWidget* parent);

    // Refills the list for the current path; true when something could be listed.
    bool Refresh();
    // What a click on the item of that text does.
    void OnItemClicked(QListWidgetItem* item);

    Mode listMode;
    QLineEdit* pathEdit;
    std::vector<std::string> roots;    // what the drive list offers
    FolderList* folderList = nullptr;  // the drive list refills it
    QString currentPath;               // with a trailing '/'; empty at the start
    QString previousPath;
    bool linked = false;
    bool hasSubfolders = false;
    bool armed = false;

  private:
    bool FillDrives();
    bool FillFolders();
};

// The visible subfolders of `directory`, sorted without regard to case; empty when it cannot
// be read.
QStringList VisibleSubfolders(const QString& directory);
