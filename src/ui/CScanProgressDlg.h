#pragma once

#include "ui/ProgressDialog.h"

// The directory walk's progress window: one step per directory of the root directory.
class CScanProgressDlg : public ProgressDialog {
    Q_OBJECT
  public:
    explicit CScanProgressDlg(QWidget* parent = nullptr);
};
