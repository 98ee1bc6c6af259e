#pragma once

#include <QDialog>

class QLabel;

// The modal Continue/Cancel question. The caller reads answer: 1 Continue, 0 Cancel (also
// Esc and the close box).
class ConfirmDialog : public QDialog {
    Q_OBJECT
  public:
    explicit ConfirmDialog(const QString& message, QWidget* parent = nullptr);

    void accept() override;  // "Continue"
    void reject() override;  // "Cancel"

    QString MessageText() const;

    int answer = 0;

  private:
    QLabel* textWidget;
};
