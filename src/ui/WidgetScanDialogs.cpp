/*
 * Creates the dialogs a scan asks for: progress windows and the wait notice are shown at once and
 * vanish when the returned object is destroyed, while a question goes through the modal runner.
 */
#include "ui/WidgetScanDialogs.h"

#include "ui/ConfirmDialog.h"
#include "ui/ScanProgressDialog.h"
#include "ui/SearchProgressDialog.h"
#include "ui/WaitDialog.h"

WidgetScanDialogs::WidgetScanDialogs(QWidget* mainWindow, ModalRunner runModal)
    : mainWindow_(mainWindow), runModal_(std::move(runModal)) {}

std::unique_ptr<ProgressWindow> WidgetScanDialogs::CreateScanProgress() {
    auto dialog = std::make_unique<ScanProgressDialog>(mainWindow_);
    dialog->ShowNow();
    return dialog;
}

std::unique_ptr<ProgressWindow> WidgetScanDialogs::CreateSearchProgress() {
    auto dialog = std::make_unique<SearchProgressDialog>(mainWindow_);
    dialog->ShowNow();
    return dialog;
}

std::unique_ptr<WaitNotice> WidgetScanDialogs::CreateWaitNotice() {
    auto dialog = std::make_unique<WaitDialog>(mainWindow_);
    dialog->ShowNow();
    return dialog;
}

int WidgetScanDialogs::Confirm(const std::string& text) {
    ConfirmDialog dialog(QString::fromStdString(text), mainWindow_);
    runModal_(dialog);
    // The answer is a field of the dialog, so it is read before the dialog goes out of scope.
    return dialog.answer;
}

void WidgetScanDialogs::RepaintMainWindow() {
    // The QPointer turns null once the main window is destroyed.
    if (mainWindow_) mainWindow_->repaint();
}
