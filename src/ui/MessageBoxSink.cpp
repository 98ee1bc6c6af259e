/*
 * Shows the command layer's messages as Qt boxes, building a fresh box for each message and
 * blocking in exec until the user closes it.
 */
#include "ui/MessageBoxSink.h"

#include "ui/CommandIds.h"

std::unique_ptr<QMessageBox> MessageBoxSink::MakeBox(const std::string& text, unsigned icon) const {
    return std::make_unique<QMessageBox>(
        icon == MB_ICONINFORMATION ? QMessageBox::Information : QMessageBox::Warning,
        QString::fromLatin1(APP_TITLE), QString::fromStdString(text), QMessageBox::Ok, parent_);
}

void MessageBoxSink::Show(const std::string& text, unsigned icon) {
    MakeBox(text, icon)->exec();
}
