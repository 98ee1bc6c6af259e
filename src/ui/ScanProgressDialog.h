#pragma once

#include "ui/ProgressDialog.h"

// The directory walk's progress window: one step per directory of the root directory. Its
// Cancel button stops the walk; what it found so far stays, and the drive is shown as partly
// scanned.
class ScanProgressDialog : public ProgressDialog {
    Q_OBJECT
  public:
    explicit ScanProgressDialog(QWidget* parent = nullptr);
};
