#pragma once

#include <QDialog>

#include "seams/ScanDialogs.h"

// "Please wait a moment", shown while the complete scan times its first part; destroying it
// takes it down.
class CWaitDlg : public QDialog, public WaitNotice {
    Q_OBJECT
  public:
    explicit CWaitDlg(QWidget* parent = nullptr);

    void ShowNow();
};
