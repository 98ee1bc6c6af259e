#pragma once

#include <QDialog>

#include "seams/ScanDialogs.h"

// "Please wait a moment", shown while the complete scan times its first part; destroying it
// takes it down.
class WaitDialog : public QDialog, public WaitNotice {
    Q_OBJECT
  public:
    explicit WaitDialog(QWidget* parent = nullptr);

    void ShowNow();
};
