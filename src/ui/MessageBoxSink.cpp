#include "ui/MessageBoxSink.h"

#include <QMessageBox>

#include "ui/CommandIds.h"

void MessageBoxSink::AfxMessageBox(const std::string& text, unsigned icon) {
    QMessageBox box(icon == MB_ICONINFORMATION ? QMessageBox::Information : QMessageBox::Warning,
                    QString::fromLatin1(APP_TITLE), QString::fromStdString(text), QMessageBox::Ok,
                    parent_);
    box.exec();
}
