#pragma once

#include <QDialog>

// The About box: the program icon, "Varnel", the version, the licence, the Qt version and OK.
class AboutDialog : public QDialog {
    Q_OBJECT
  public:
    explicit AboutDialog(QWidget* parent = nullptr);
};
