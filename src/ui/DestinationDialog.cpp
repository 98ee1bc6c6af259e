#include "ui/DestinationDialog.h"

#include <QCheckBox>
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

DestinationDialog::DestinationDialog(Document& document, QWidget* parent, const QString& suggested)
    : QDialog(parent),
      doc(document),
      pathEdit(new QLineEdit(this)),
      driveList(new FolderList(FolderList::DRIVES, pathEdit, this)),
      folderList(new FolderList(FolderList::FOLDERS, pathEdit, this)),
      keepFoldersBox(new QCheckBox(tr("&Keep folder structure"), this)) {
    keepFoldersBox->setChecked(true);
    keepFoldersBox->setToolTip(
        tr("Each file goes into the folders it was found in, also when "
           "it was picked on its own"));
    setWindowTitle(QStringLiteral("Destination Directory"));
    pathEdit->setMaxLength(DESTINATION_PATH_MAX);

    driveList->roots = SystemDestinationRoots(doc.ScannedSource());
    driveList->folderList = folderList;
    driveList->Refresh();  // leaves the path field empty
    pathEdit->setText(suggested.left(pathEdit->maxLength()));
    // Selected, so that OK takes the suggestion and typing replaces it.
    pathEdit->selectAll();
    pathEdit->setFocus();
    driveList->armed = true;
    folderList->armed = true;

    chooseFolder = [this] {
        return QFileDialog::getExistingDirectory(
            this, QStringLiteral("Choose the destination folder"), pathEdit->text());
    };
    auto* browse = new QPushButton(QStringLiteral("&Browse..."), this);
    browse->setToolTip(QStringLiteral("Choose the folder with the desktop's folder chooser"));
    connect(browse, &QPushButton::clicked, this, &DestinationDialog::OnBrowse);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &DestinationDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &DestinationDialog::reject);
    auto* lists = new QHBoxLayout;
    lists->addWidget(driveList, 2);
    lists->addWidget(folderList, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Please select a destination directory:"), this));
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(pathEdit, 1);
    pathRow->addWidget(browse);
    layout->addLayout(pathRow);
    layout->addLayout(lists, 1);
    layout->addWidget(keepFoldersBox);
    layout->addWidget(buttons);
    resize(520, 360);
}

// The chosen folder goes into the path field; OK still checks it like a typed one.
void DestinationDialog::OnBrowse() {
    const QString chosen = chooseFolder();
    if (!chosen.isEmpty()) pathEdit->setText(chosen.left(pathEdit->maxLength()));
}

void DestinationDialog::accept() {
    typed = pathEdit->text();
    acceptedPath = AcceptDestination(typed.toStdString(), doc.ScannedSource(), *doc.seams.messages);
    if (acceptedPath) QDialog::accept();
}

void DestinationDialog::reject() {
    acceptedPath.reset();
    QDialog::reject();
}
