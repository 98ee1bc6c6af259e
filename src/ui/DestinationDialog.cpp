#include "ui/DestinationDialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Document.h"
#include "recover/DestinationCheck.h"
#include "ui/DestinationRoots.h"
#include "ui/FolderList.h"

DestinationDialog::DestinationDialog(Document& document, QWidget* parent)
    : QDialog(parent),
      m_document(document),
      m_pPathField(new QLineEdit(this)),
      m_pDriveList(new FolderList(FolderList::DRIVES, m_pPathField, this)),
      m_pFolderList(new FolderList(FolderList::FOLDERS, m_pPathField, this)) {
    setWindowTitle(QStringLiteral("Destination Directory"));
    m_pPathField->setMaxLength(DESTINATION_PATH_MAX);

    m_pDriveList->m_roots = SystemDestinationRoots(m_document.ScannedSource());
    m_pDriveList->m_pFolderList = m_pFolderList;
    m_pDriveList->Refresh();  // leaves the path field empty
    m_pDriveList->m_bArmed = true;
    m_pFolderList->m_bArmed = true;

    m_chooseFolder = [this] {
        return QFileDialog::getExistingDirectory(
            this, QStringLiteral("Choose the destination folder"), m_pPathField->text());
    };
    auto* browse = new QPushButton(QStringLiteral("&Browse..."), this);
    browse->setToolTip(QStringLiteral("Choose the folder with the desktop's folder chooser"));
    connect(browse, &QPushButton::clicked, this, &DestinationDialog::OnBrowse);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &DestinationDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &DestinationDialog::reject);
    auto* lists = new QHBoxLayout;
    lists->addWidget(m_pDriveList, 2);
    lists->addWidget(m_pFolderList, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Please select a destination directory:"), this));
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(m_pPathField, 1);
    pathRow->addWidget(browse);
    layout->addLayout(pathRow);
    layout->addLayout(lists, 1);
    layout->addWidget(buttons);
    resize(520, 360);
}

// The chosen folder goes into the path field; OK still checks it like a typed one.
void DestinationDialog::OnBrowse() {
    const QString chosen = m_chooseFolder();
    if (!chosen.isEmpty()) m_pPathField->setText(chosen.left(m_pPathField->maxLength()));
}

void DestinationDialog::accept() {
    m_strTyped = m_pPathField->text();
    m_accepted = AcceptDestination(m_strTyped.toStdString(), m_document.ScannedSource(),
                                   *m_document.seams.messages);
    if (m_accepted) QDialog::accept();
}

void DestinationDialog::reject() {
    m_accepted.reset();
    QDialog::reject();
}
