#pragma once

#include <QDialog>

#include "app/ScanDialogs.h"

class QLabel;
class QProgressBar;

// The modeless progress window of a scan: a status line, the bar and a detail line, with an
// icon at the top right. No event loop runs while a scan goes on, so every change paints the
// window at once.
class ProgressDialog : public QDialog, public ProgressWindow {
    Q_OBJECT
  public:
    ProgressDialog(const QPixmap& icon, QWidget* parent);

    void SetRange(int lower, int upper) override;
    void SetStep(int step) override;
    void SetPos(int pos) override;
    void StepIt() override;
    void SetStatusText(const std::string& text) override;
    void SetDetailText(const std::string& text) override;
    void Repaint() override;

    QString StatusText() const;
    QString DetailText() const;
    QProgressBar* ProgressBar() const { return m_pProgress; }

    // Shows the window and lets the window system map it, so that the repaints that follow
    // reach the screen although no event loop runs.
    void ShowNow();

  private:
    QLabel* m_pStatus;  // the status line (1001)
    QProgressBar* m_pProgress;
    QLabel* m_pDetail;  // the detail line (1000)
    int m_nStep = 1;
};
