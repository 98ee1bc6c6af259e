#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "seams/MessageSink.h"

// The message boxes of the command layer as QMessageBox: the information or the warning icon,
// one OK button, the program's title as caption, centred on the main window once there is one.
class MessageBoxSink : public MessageSink {
  public:
    void Show(const std::string& text, unsigned icon) override;
    void SetParent(QWidget* parent) { parent_ = parent; }

    // The box that Show runs.
    std::unique_ptr<QMessageBox> MakeBox(const std::string& text, unsigned icon) const;

  private:
    QPointer<QWidget> parent_;
};
