#pragma once

#include <QDialog>

#include "recover/RecoverProgress.h"

class QLabel;
class QProgressBar;
class QPushButton;

// The window a recovery shows while it writes: the file being written, a bar over the bytes
// (or the files, while sizes are unknown), the rate and the time left, and Cancel. The run
// goes on on the window's thread; every Show lets the window repaint and take the click.
class RecoverProgressDialog : public QDialog, public RecoverProgress {
    Q_OBJECT
  public:
    explicit RecoverProgressDialog(QWidget* parent = nullptr);

    void Show(const RecoverFigures& figures) override;
    void Close() override;
    bool CancelRequested() override { return cancelRequested; }

    void reject() override;  // Cancel, Esc and the close box ask the run to stop

    QLabel* fileLabel;
    QProgressBar* progressBar;
    QLabel* figuresLabel;
    QPushButton* cancelButton;
    bool cancelRequested = false;
};

// "2 min 5 s", "40 s": how long the rest will take, for people.
QString TimeLeftText(double seconds);
