#pragma once

#include <cstdint>
#include <functional>

// Whether a drive still answers. A run of failed reads alone does not say it stopped: a
// card's bad area can run for thousands of sectors. A run after which a sector that read
// before fails too does (asked a few times over a second, so that a device that is down for
// a moment is not given up), and so does a device that is gone (ENODEV, ENXIO) at once. Once
// it stopped answering it is not asked again: every further read would fail the same way,
// each taking the device's own time to do so.
class AnswerWatch {
  public:
    // Failed reads in a row after which the probe asks whether the device still answers.
    static constexpr uint32_t FAILURE_RUN = 64;
    // Probes one at a time, a quarter of a second apart.
    static constexpr int PROBES = 4;
    static constexpr int PROBE_PAUSE_MS = 250;

    // Reads one sector at `offset` (bytes into the drive) past every cache: whether it read.
    using Probe = std::function<bool(uint64_t offset)>;

    // A read at `offset` succeeded.
    void Succeeded(uint64_t offset);
    // A read failed with `error` (an errno value).
    void Failed(int error, const Probe& probe);
    bool StoppedAnswering() const { return stopped_; }

  private:
    uint32_t failures_ = 0;
    uint64_t lastGood_ = 0;  // the drive's boot sector until another read succeeded
    bool stopped_ = false;
};
