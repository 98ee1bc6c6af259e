/*
 * Collects a destination path, typed or picked in a folder dialog, and closes with OK once the
 * check has accepted it. Picking merely fills the path field, so both ways end in the same check
 * in accept. That check gets the scanned source and the document's message seam, and its result
 * stays in acceptedPath for the caller.
 */
#include "ui/DestinationDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Document.h"
#include "recover/DestinationCheck.h"

QString FolderDialogStart(const QString& path) {
    // Dropping just the tilde keeps the slash: with the home folder /home/u, "~/Recovered/CARD"
    // becomes "/home/u/Recovered/CARD". If neither of the last two folders exists yet, the loop
    // climbs twice and returns "/home/u". An empty or relative path skips the loop and gives the
    // home folder.
    QString folder = path.startsWith(QStringLiteral("~/")) ? QDir::homePath() + path.mid(1) : path;
    while (!folder.isEmpty() && QDir::isAbsolutePath(folder)) {
        if (QFileInfo(folder).isDir()) return QDir::cleanPath(folder);
        const QString parent = QFileInfo(QDir::cleanPath(folder)).path();
        // The root is its own parent, so without this test the climb would not end there.
        if (parent == folder) break;
        folder = parent;
    }
    return QDir::homePath();
}

DestinationDialog::DestinationDialog(Document& document, QWidget* parent, const QString& suggested)
    : QDialog(parent),
      doc(document),
      pathEdit(new QLineEdit(this)),
      keepFoldersBox(new QCheckBox(tr("&Keep folder structure"), this)) {
    keepFoldersBox->setChecked(true);
    keepFoldersBox->setToolTip(
        tr("Each file goes into the folders it was found in, also when "
           "it was picked on its own"));
    setWindowTitle(tr("Save the recovered files"));
    // The limit is set before the text, because the cut below and the one in OnBrowse read it back
    // from the field.
    pathEdit->setMaxLength(DESTINATION_PATH_MAX);
    pathEdit->setText(suggested.left(pathEdit->maxLength()));
    // Selected, so that OK takes the suggestion and typing replaces it.
    pathEdit->selectAll();
    pathEdit->setFocus();
    pathEdit->setToolTip(
        tr("A folder on another drive than the one scanned; missing folders are created"));

    // Kept as a replaceable function, so OnBrowse can run with another way of choosing a folder.
    chooseFolder = [this](const QString& start) {
        return QFileDialog::getExistingDirectory(this, tr("Choose the destination folder"), start);
    };
    auto* browse = new QPushButton(tr("&Choose folder..."), this);
    browse->setToolTip(tr("Choose the folder with the desktop's folder dialog"));
    connect(browse, &QPushButton::clicked, this, &DestinationDialog::OnBrowse);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("&Recover"));
    connect(buttons, &QDialogButtonBox::accepted, this, &DestinationDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &DestinationDialog::reject);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(tr("Save the recovered files &in:"), this);
    label->setBuddy(pathEdit);
    layout->addWidget(label);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(pathEdit, 1);
    pathRow->addWidget(browse);
    layout->addLayout(pathRow);
    layout->addWidget(keepFoldersBox);
    layout->addStretch(1);
    layout->addWidget(buttons);
    resize(560, sizeHint().height());
}

// The chosen folder goes into the field; OK still checks it like a typed one.
void DestinationDialog::OnBrowse() {
    const QString chosen = chooseFolder(FolderDialogStart(pathEdit->text()));
    // An empty answer means the folder dialog was cancelled, and the field keeps what it had.
    if (!chosen.isEmpty()) pathEdit->setText(chosen.left(pathEdit->maxLength()));
}

void DestinationDialog::accept() {
    typed = pathEdit->text();
    acceptedPath = AcceptDestination(typed.toStdString(), doc.ScannedSource(), *doc.seams.messages);
    // Without an accepted path the dialog stays open with the text still in the field, ready to be
    // corrected.
    if (acceptedPath) QDialog::accept();
}

void DestinationDialog::reject() {
    acceptedPath.reset();
    QDialog::reject();
}
