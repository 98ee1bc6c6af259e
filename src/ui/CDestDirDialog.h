#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

class CDaoViewDoc;
class CDirListCtrl;
class QLineEdit;

// Asks for the directory that receives the recovered files: a path field with "Browse...",
// the places to start from and the folders of the chosen one. OK checks the typed path (the
// destination check creates what is missing, and refuses the scanned source) and keeps the
// accepted destination; Cancel leaves none. The path field always starts empty.
class CDestDirDialog : public QDialog {
    Q_OBJECT
  public:
    explicit CDestDirDialog(CDaoViewDoc& document, QWidget* parent = nullptr);

    void OnBrowse();
    void accept() override;  // OK
    void reject() override;  // Cancel, Esc and the close box

    CDaoViewDoc& m_document;
    QLineEdit* m_pPathField;
    CDirListCtrl* m_pDriveList;
    CDirListCtrl* m_pFolderList;
    QString m_strTyped;                     // the field's text at OK
    std::optional<std::string> m_accepted;  // the destination OK accepted; none after Cancel
    // The desktop's standard folder chooser behind "Browse..."; empty when cancelled.
    std::function<QString()> m_chooseFolder;
};
