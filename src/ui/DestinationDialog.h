#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

class Document;
class FolderList;
class QCheckBox;
class QLineEdit;

// Asks for the directory that receives the recovered files: a path field with "Browse...",
// the places to start from and the folders of the chosen one. OK checks the typed path (the
// destination check creates what is missing, and refuses the scanned source) and keeps the
// accepted destination; Cancel leaves none. The path field starts with `suggested` (the frame
// hands the last destination, or a new folder under ~/Recovered), else empty.
class DestinationDialog : public QDialog {
    Q_OBJECT
  public:
    explicit DestinationDialog(Document& document, QWidget* parent = nullptr,
                               const QString& suggested = {});

    void OnBrowse();
    void accept() override;  // OK
    void reject() override;  // Cancel, Esc and the close box

    Document& doc;
    QLineEdit* pathEdit;
    FolderList* driveList;
    FolderList* folderList;
    // Each file goes under its folders from the drive's root, however it was picked: on at
    // first, as a user who picks photos from a filtered list still wants their folders.
    QCheckBox* keepFoldersBox;
    QString typed;                            // the field's text at OK
    std::optional<std::string> acceptedPath;  // the destination OK accepted; none after Cancel
    // The desktop's standard folder chooser behind "Browse..."; empty when cancelled.
    std::function<QString()> chooseFolder;
};
