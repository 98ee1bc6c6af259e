#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

class Document;
class QCheckBox;
class QLineEdit;

// Asks where the recovered files go: a path field that starts with `suggested` (the frame
// hands the last destination, or a new folder under ~/Recovered) selected, "Choose folder..."
// for the desktop's own folder dialog, and "Keep folder structure". OK checks the path as
// typed or chosen (the destination check creates what is missing, and refuses the scanned
// source) and keeps the accepted destination; Cancel leaves none.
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
    // Each file goes under its folders from the drive's root, however it was picked: on at
    // first, as a user who picks photos from a filtered list still wants their folders.
    QCheckBox* keepFoldersBox;
    QString typed;                            // the field's text at OK
    std::optional<std::string> acceptedPath;  // the destination OK accepted; none after Cancel
    // The desktop's folder dialog (QFileDialog::getExistingDirectory), opened at the given
    // folder; empty when cancelled.
    std::function<QString(const QString& start)> chooseFolder;
};

// Where the folder dialog opens for the field's `path`: the path itself, else the nearest
// folder above it that exists (a suggested ~/Recovered/CARD-DATE is made only at OK), else
// the home folder.
QString FolderDialogStart(const QString& path);
