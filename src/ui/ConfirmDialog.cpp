/*
 * Shows a word-wrapped question over two buttons whose signals run the overridden accept and
 * reject, so that every way of closing the dialog through them leaves its result in one field.
 */
#include "ui/ConfirmDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/CommandIds.h"

ConfirmDialog::ConfirmDialog(const QString& message, QWidget* parent)
    : QDialog(parent), textWidget(new QLabel(message, this)) {
    setWindowTitle(QString::fromLatin1(APP_TITLE));
    textWidget->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* go = buttons->addButton(QStringLiteral("Continue"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    go->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &ConfirmDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ConfirmDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(textWidget);
    layout->addWidget(buttons);
    setMinimumWidth(300);
}

void ConfirmDialog::accept() {
    // Stored before the base call, which hides the dialog and emits its signals, so that a slot
    // connected to those already reads the new value.
    answer = 1;
    QDialog::accept();
}

void ConfirmDialog::reject() {
    answer = 0;
    QDialog::reject();
}

QString ConfirmDialog::MessageText() const {
    return textWidget->text();
}
