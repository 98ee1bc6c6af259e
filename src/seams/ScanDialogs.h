#pragma once

#include <memory>
#include <string>

// A modeless progress window (the walk's and the complete scan's). Every text change repaints
// at once: no event loop runs while a scan is going on.
class ProgressWindow {
  public:
    virtual ~ProgressWindow() = default;
    virtual void SetRange(int lower, int upper) = 0;  // upper is a 16-bit value
    virtual void SetStep(int step) = 0;
    virtual void SetPos(int pos) = 0;
    virtual void StepIt() = 0;
    virtual void SetStatusText(const std::string& text) = 0;  // first line (control 1001)
    virtual void SetDetailText(const std::string& text) = 0;  // second line (control 1000)
    virtual void Repaint() = 0;
    // Whether the user asked the scan to stop (a window with a Cancel button). The scans ask
    // it often, so a window may handle its pending events here, to hear the button at all.
    virtual bool CancelRequested() { return false; }
};

// A modeless "Please wait a moment" notice; it is taken down by destroying it.
class WaitNotice {
  public:
    virtual ~WaitNotice() = default;
};

// The dialogs that the scans show. Destroying a returned window closes it.
class ScanDialogs {
  public:
    virtual ~ScanDialogs() = default;
    virtual std::unique_ptr<ProgressWindow> CreateScanProgress() = 0;    // the walk's
    virtual std::unique_ptr<ProgressWindow> CreateSearchProgress() = 0;  // the complete scan's
    virtual std::unique_ptr<WaitNotice> CreateWaitNotice() = 0;
    // The modal Continue/Cancel question: 1 for Continue, 0 for Cancel (also Esc).
    virtual int Confirm(const std::string& text) = 0;
    virtual void RepaintMainWindow() = 0;
};

// Shows nothing and answers Continue: for scripts and for a document without a front end.
class SilentScanDialogs : public ScanDialogs {
  public:
    std::unique_ptr<ProgressWindow> CreateScanProgress() override;
    std::unique_ptr<ProgressWindow> CreateSearchProgress() override;
    std::unique_ptr<WaitNotice> CreateWaitNotice() override;
    int Confirm(const std::string&) override { return 1; }
    void RepaintMainWindow() override {}
};
