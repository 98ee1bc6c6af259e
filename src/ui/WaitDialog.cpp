/*
 * Builds the notice and gets it painted at once, before the caller goes on with its work.
 */
#include "ui/WaitDialog.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "seams/MessageTexts.h"
#include "ui/CommandIds.h"

WaitDialog::WaitDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromLatin1(APP_TITLE));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromLatin1(TEXT_PLEASE_WAIT), this), 0, Qt::AlignCenter);
    setMinimumWidth(220);
}

void WaitDialog::ShowNow() {
    show();
    // Clicks and keys stay queued, so none is handled inside this call.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    repaint();
}
