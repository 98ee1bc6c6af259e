#pragma once

#include "ui/ProgressDialog.h"

// The complete scan's progress window. The search cannot be broken off, so Esc and the close
// box do nothing; it does not take the focus.
class CSearchProgressDlg : public ProgressDialog {
    Q_OBJECT
  public:
    explicit CSearchProgressDlg(QWidget* parent = nullptr);

    void reject() override {}

  protected:
    void closeEvent(QCloseEvent* event) override;
};
