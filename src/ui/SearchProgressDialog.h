#pragma once

#include "ui/ProgressDialog.h"

// The complete scan's progress window. Its Cancel button stops the search, as Cancel at the
// question before it does (what was found so far stays). Its detail line gives the time the
// search still takes, so it shows no second estimate. It does not take the focus.
class SearchProgressDialog : public ProgressDialog {
    Q_OBJECT
  public:
    explicit SearchProgressDialog(QWidget* parent = nullptr);
};
