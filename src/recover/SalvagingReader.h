#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "recover/ReadSpan.h"
#include "recover/UnreadableRanges.h"
#include "volume/RawDisk.h"

// Reads a file's sectors past read errors for the recovery engine: a request that fails is
// read again sector by sector (RawDiskDevice::ReadSalvaging: one retry per sector, O_DIRECT on
// a block device), the sectors that stay unreadable are zeros in the buffer and named in
// `unreadable`. Bounded per file: once the sector-by-sector reads of one file have taken
// SECTOR_BY_SECTOR_SECONDS, a request that fails is not read again, its sectors are zeros and
// named at once, so that a card whose every read takes long to fail costs minutes, not days.
// `Volume` reads with ReadContentSalvaging in its own sectors. A run's span (may be null) serves
// the sectors it holds of this file and its neighbours.
template <class Volume>
class SalvagingReader {
  public:
    static constexpr int SECTOR_BY_SECTOR_SECONDS = 120;

    SalvagingReader(Volume& volume, uint64_t fileSize, ReadSpan* span = nullptr)
        : volume_(volume), fileSize_(fileSize), span_(span) {}

    // Reads `count` of the volume's sectors from `first` into `buffer`, the file's bytes from
    // `fileOffset` on. Answers how many are there: fewer than `count` where the end of the
    // volume came first or the device stopped answering (StoppedAnswering).
    uint32_t Read(uint64_t first, uint32_t count, uint8_t* buffer, uint64_t fileOffset) {
        if (span_ != nullptr && span_->Serve(volume_, first, count, buffer)) return count;
        const auto now = std::chrono::steady_clock::now();
        const bool sectorBySector = !salvaging_ || now < deadline_;
        SalvagedRead salvaged;
        const uint32_t result =
            volume_.ReadContentSalvaging(first, count, buffer, salvaged, sectorBySector);
        if (!salvaged.unreadable.empty() && !salvaging_) {
            salvaging_ = true;
            deadline_ = now + std::chrono::seconds(SECTOR_BY_SECTOR_SECONDS);
        }
        NoteUnreadable(unreadable, salvaged, fileOffset, fileSize_);
        return result;
    }

    bool StoppedAnswering() const { return volume_.StoppedAnswering(); }

    std::vector<UnreadableRange> unreadable;

  private:
    Volume& volume_;
    uint64_t fileSize_;
    ReadSpan* span_;
    bool salvaging_ = false;
    std::chrono::steady_clock::time_point deadline_{};
};
