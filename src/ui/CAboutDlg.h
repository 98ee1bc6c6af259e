#pragma once

#include <QDialog>

// The About box: the program icon, "Varnel", "Version 1.04" and OK.
class CAboutDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
