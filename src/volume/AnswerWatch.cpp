/*
 * Tells a bad area from a dead device by probing the last offset that read.
 */
#include "volume/AnswerWatch.h"

#include <cerrno>
#include <chrono>
#include <thread>

void AnswerWatch::Succeeded(uint64_t offset) {
    failures_ = 0;
    lastGood_ = offset;
}

void AnswerWatch::Failed(int error, const Probe& probe) {
    if (stopped_) return;
    if (error == ENODEV || error == ENXIO) {
        stopped_ = true;
        return;
    }
    if (++failures_ < FAILURE_RUN) return;
    // Reset before probing: if a probe reads, another full run of 64 failures must pass before the
    // next.
    failures_ = 0;
    for (int attempt = 0; attempt < PROBES; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(PROBE_PAUSE_MS));
        if (probe(lastGood_)) return;
    }
    stopped_ = true;
}
