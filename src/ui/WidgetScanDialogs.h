#pragma once

#include <QPointer>
#include <QWidget>

#include "seams/ScanDialogs.h"
#include "ui/ModalRunner.h"

// The scans' dialogs as widgets over the main window: ScanProgressDialog, SearchProgressDialog,
// WaitDialog and the question in a ConfirmDialog, run through `runModal`.
class WidgetScanDialogs : public ScanDialogs {
  public:
    WidgetScanDialogs(QWidget* mainWindow, ModalRunner runModal);

    std::unique_ptr<ProgressWindow> CreateScanProgress() override;
    std::unique_ptr<ProgressWindow> CreateSearchProgress() override;
    std::unique_ptr<WaitNotice> CreateWaitNotice() override;
    int Confirm(const std::string& text) override;
    void RepaintMainWindow() override;

  private:
    QPointer<QWidget> mainWindow_;
    ModalRunner runModal_;
};
