/*
 * Progress calls have no effect here, and because CancelRequested keeps its default of false, a
 * scan using these dialogs gets no request to stop.
 */
#include "seams/ScanDialogs.h"

namespace {

class SilentProgress : public ProgressWindow {
  public:
    void SetRange(int, int) override {}
    void SetStep(int) override {}
    void SetPos(int) override {}
    void StepIt() override {}
    void SetStatusText(const std::string&) override {}
    void SetDetailText(const std::string&) override {}
    void Repaint() override {}
};

}  // namespace

std::unique_ptr<ProgressWindow> SilentScanDialogs::CreateScanProgress() {
    return std::make_unique<SilentProgress>();
}

std::unique_ptr<ProgressWindow> SilentScanDialogs::CreateSearchProgress() {
    return std::make_unique<SilentProgress>();
}

// WaitNotice has no pure virtual method, so the base class itself can serve as the notice.
std::unique_ptr<WaitNotice> SilentScanDialogs::CreateWaitNotice() {
    return std::make_unique<WaitNotice>();
}
