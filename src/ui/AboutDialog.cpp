/*
 * Builds the About box from nested layouts: icon and text lines in a row, with the OK button
 * below.
 */
#include "ui/AboutDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/CommandIds.h"
#include "ui/ImageList.h"

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("About the program"));
    auto* icon = new QLabel(this);
    icon->setPixmap(ApplicationIcon().pixmap(48, 48));
    auto* texts = new QVBoxLayout;
    texts->addWidget(new QLabel(QStringLiteral("Varnel"), this));
    texts->addWidget(new QLabel(QStringLiteral("Version 1.04"), this));
    texts->addWidget(new QLabel(QString::fromLatin1(VARNEL_LICENCE), this));
    // QT_VERSION_STR is fixed when the program is compiled, while qVersion() asks the library
    // loaded at run time, so the two numbers can differ.
    texts->addWidget(
        new QLabel(QStringLiteral("Built with Qt %1, running on Qt %2")
                       .arg(QString::fromLatin1(QT_VERSION_STR), QString::fromLatin1(qVersion())),
                   this));
    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    // Stretch 1 gives the spare width to the texts; the icon keeps stretch 0.
    row->addLayout(texts, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
}
