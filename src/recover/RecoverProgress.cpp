/*
 * Turns the events of a recovery run into figures for a display: bytes and finished files are
 * added up, and one throttled update derives rate and time left. The clock is first read at
 * construction, so the rate is an average over the whole run. Closing forces a last update past
 * the throttle.
 */
#include "recover/RecoverProgress.h"

#include <chrono>

namespace {

// A rate measured over less than this says more about the cache than about the drive.
constexpr double RATE_WARM_UP = 0.5;

}  // namespace

double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

RecoverMeter::RecoverMeter(RecoverProgress* progress, uint64_t filesTotal, uint64_t bytesTotal,
                           SecondsClock clock)
    : progress_(progress), clock_(std::move(clock)) {
    figures_.filesTotal = filesTotal;
    figures_.bytesTotal = bytesTotal;
    started_ = clock_();
}

void RecoverMeter::StartFile(const std::string& name) {
    figures_.currentName = name;
    Update(false);
}

void RecoverMeter::AddBytes(uint64_t bytes) {
    figures_.bytesDone += bytes;
    Update(false);
}

void RecoverMeter::FinishFile(uint64_t sizeExpected, uint64_t bytesWritten) {
    ++figures_.filesDone;
    // A file cut short never brings the rest of its bytes: the time left must not wait
    // for them.
    if (bytesWritten < sizeExpected) {
        const uint64_t missing = sizeExpected - bytesWritten;
        // Clamped, because an unsigned total would wrap below zero: 400 bytes written of 1000 take
        // 600 off.
        figures_.bytesTotal -= missing < figures_.bytesTotal ? missing : figures_.bytesTotal;
    }
    Update(false);
}

bool RecoverMeter::Cancelled() {
    // Once true, the answer is kept and the display is not asked again.
    if (!cancelled_ && progress_ != nullptr) cancelled_ = progress_->CancelRequested();
    return cancelled_;
}

void RecoverMeter::Close() {
    if (closed_) return;
    closed_ = true;
    Update(true);
    if (progress_ != nullptr) progress_->Close();
}

void RecoverMeter::Update(bool force) {
    if (progress_ == nullptr) return;
    const double now = clock_();
    // A skipped update loses nothing, since `figures_` already holds the counts for the next one;
    // the initial -1 lets the first through.
    if (!force && lastShown_ >= 0 && now - lastShown_ < SHOW_INTERVAL) return;
    const double elapsed = now - started_;
    if (elapsed >= RATE_WARM_UP && figures_.bytesDone > 0) {
        figures_.bytesPerSecond = static_cast<double>(figures_.bytesDone) / elapsed;
        // With 10 MB of 30 MB done after 2 seconds, the rate is 5 MB/s and 4 seconds are left.
        const uint64_t left =
            figures_.bytesTotal > figures_.bytesDone ? figures_.bytesTotal - figures_.bytesDone : 0;
        figures_.secondsLeft = static_cast<double>(left) / figures_.bytesPerSecond;
    }
    lastShown_ = now;
    progress_->Show(figures_);
}
