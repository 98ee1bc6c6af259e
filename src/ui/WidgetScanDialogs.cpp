/*
 * Creates the scans' windows over the main window and asks their questions. Progress and wait
 * windows are already shown when the caller receives and owns them, while Confirm blocks until the
 * runner returns.
 */
#include "ui/WidgetScanDialogs.h"

#include "ui/CConfirmDlg.h"
#include "ui/CScanProgressDlg.h"
#include "ui/CSearchProgressDlg.h"
#include "ui/CWaitDlg.h"

WidgetScanDialogs::WidgetScanDialogs(QWidget* mainWindow, ModalRunner runModal)
    : mainWindow_(mainWindow), runModal_(std::move(runModal)) {}

std::unique_ptr<ProgressWindow> WidgetScanDialogs::CreateScanProgress() {
    auto dialog = std::make_unique<CScanProgressDlg>(mainWindow_);
    dialog->ShowNow();
    return dialog;
}

std::unique_ptr<ProgressWindow> WidgetScanDialogs::CreateSearchProgress() {
    auto dialog = std::make_unique<CSearchProgressDlg>(mainWindow_);
    dialog->ShowNow();
    return dialog;
}

std::unique_ptr<WaitNotice> WidgetScanDialogs::CreateWaitNotice() {
    auto dialog = std::make_unique<CWaitDlg>(mainWindow_);
    dialog->ShowNow();
    return dialog;
}

int WidgetScanDialogs::Confirm(const std::string& text) {
    CConfirmDlg dialog(QString::fromStdString(text), mainWindow_);
    // The runner's return value is ignored; the answer is what the dialog left in m_nResult.
    runModal_(dialog);
    return dialog.m_nResult;
}

void WidgetScanDialogs::RepaintMainWindow() {
    // The QPointer becomes null once the main window is destroyed.
    if (mainWindow_) mainWindow_->repaint();
}
