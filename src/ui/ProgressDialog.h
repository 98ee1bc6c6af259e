#pragma once

#include <QDialog>
#include <QElapsedTimer>

#include "seams/ScanDialogs.h"

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;

// The progress window of a scan: a status line, the bar, a detail line and the time left,
// with an icon at the top right. The scan holds the thread, so every change paints the window
// at once, and a few times a second the window handles its events, so that the desktop sees
// it alive and a Cancel button can be heard. It is application-modal: nothing else in the
// program takes input while a scan runs.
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
    bool CancelRequested() override;
    // A scan's window is taken down by its scan only: the close box does nothing; Esc asks the
    // scan to stop as Cancel does (what it found stays, marked as partly scanned), where the
    // window offers Cancel.
    void reject() override;

    QString StatusText() const;
    QString DetailText() const;
    QProgressBar* ProgressBar() const { return progressBar; }
    QString TimeLeft() const;
    // Gives the window a Cancel button that asks the scan to stop.
    void OfferCancel();
    // Leaves out the time left from the bar's pace, for a scan that tells its own estimate.
    void OmitTimeLeft();
    QPushButton* CancelButton() const { return cancelButton; }

    // Shows the window and lets the window system map it, so that the repaints that follow
    // reach the screen although no event loop runs.
    void ShowNow();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QLabel* status;  // the status line (1001)
    QProgressBar* progressBar;
    QLabel* detail;  // the detail line (1000)
    QLabel* timeLeft;
    QPushButton* cancelButton = nullptr;
    int stepSize = 1;
    bool cancelRequested = false;
    bool timeLeftShown = true;
    bool eventsHandled = false;  // the first change always lets the window paint
    QElapsedTimer started;
    QElapsedTimer sinceEvents;

    void ShowTimeLeft();
    void HandleEvents();
};
