/*
 * Copies a file's data to an open stream and turns its entry's times into system time. Run walks
 * the planned clusters in file order and hands them in chunks to CopySectors, which reads, writes
 * and accounts for each chunk. `bytesWritten` doubles as the current file offset and `remaining_`
 * counts down to the end; neither is reset, so one object makes one copy.
 */
#include "exfat/ExfatRecovery.h"

#include <algorithm>
#include <cstring>

#include "recover/RecoverResult.h"
#include "scan/EntryTime.h"

ExfatCopy::ExfatCopy(ExfatVolume& volume, const FoundEntry& entry, std::FILE* out,
                     RecoverMeter* meter, bool digest, ReadSpan* span)
    : volume_(volume),
      out_(out),
      meter_(meter),
      digest_(digest),
      plan_(PlanEntryRecovery(volume, entry)),
      remaining_(entry.size),
      valid_(ExfatStreamFactsOf(entry).validDataLength),
      reader_(volume, entry.size, span) {
    // At least 1, since Run would never advance with a step of 0.
    chunkSectors_ = std::max<uint32_t>(1, RECOVER_READ_BUFFER_MAX / volume.bytesPerSector);
    // Run does not trim its last step in a cluster, so the chunk must divide the cluster evenly or
    // a read would run into the next one.
    chunkSectors_ = std::min(chunkSectors_, volume.sectorsPerCluster);
    buffer_ = ReadBuffer(size_t{chunkSectors_} * volume.bytesPerSector);
}

RecoverCode ExfatCopy::Run() {
    for (const ClusterExtent& extent : plan_.extents) {
        for (uint32_t k = 0; k < extent.count && remaining_ > 0; ++k) {
            const uint32_t cluster = extent.first + k;
            const uint64_t first = volume_.ClusterSector(cluster);
            for (uint32_t s = 0; s < volume_.sectorsPerCluster && remaining_ > 0;
                 s += chunkSectors_) {
                const RecoverCode code = CopySectors(first + s, chunkSectors_, cluster);
                if (code != RecoverCode::Done) return code;
            }
        }
    }
    // The plan may hold fewer clusters than the size needs; an empty file is Done at once.
    return remaining_ == 0 ? RecoverCode::Done : RecoverCode::Incomplete;
}

RecoverCode ExfatCopy::CopySectors(uint64_t sector, uint32_t count, uint32_t cluster) {
    if (meter_ != nullptr && meter_->Cancelled()) return RecoverCode::Cancelled;
    // Whole sectors are read, but the last chunk writes only what is left of the file.
    const uint64_t bytes = std::min<uint64_t>(uint64_t{count} * volume_.bytesPerSector, remaining_);
    const auto length = static_cast<size_t>(bytes);
    if (bytesWritten >= valid_) {
        std::memset(buffer_.data(), 0, length);  // all past the valid data: nothing to read
    } else {
        const uint32_t read = reader_.Read(sector, count, buffer_.data(), bytesWritten);
        if (read < count) {
            // What came before the end of the volume (or before the device stopped) is kept.
            const uint64_t kept =
                std::min<uint64_t>(uint64_t{read} * volume_.bytesPerSector, bytes);
            const size_t written = std::fwrite(buffer_.data(), 1, static_cast<size_t>(kept), out_);
            if (digest_) sha.Add(buffer_.data(), written);
            written_.Add(buffer_.data(), written);
            bytesWritten += written;
            NoteClusters(cluster, written);
            if (meter_ != nullptr) meter_->AddBytes(written);
            // A failed write is reported ahead of the short read that led here.
            if (written < kept) return RecoverCode::WriteError;
            return reader_.StoppedAnswering() ? RecoverCode::DeviceStopped : RecoverCode::ReadError;
        }
        // The chunk straddles the valid data length: with 5000 valid bytes, 4096 written and a
        // 4096-byte chunk, 904 bytes are kept and 3192 zeroed.
        if (valid_ - bytesWritten < bytes) {
            const auto keep = static_cast<size_t>(valid_ - bytesWritten);
            std::memset(buffer_.data() + keep, 0, length - keep);
        }
    }
    const size_t written = std::fwrite(buffer_.data(), 1, length, out_);
    // Digest, value watch and counters take what the stream accepted, so they agree after a short
    // write too.
    if (digest_) sha.Add(buffer_.data(), written);
    written_.Add(buffer_.data(), written);
    bytesWritten += written;
    remaining_ -= bytes;
    NoteClusters(cluster, written);
    if (meter_ != nullptr) meter_->AddBytes(written);
    return written == length ? RecoverCode::Done : RecoverCode::WriteError;
}

// Called once per chunk, so the same cluster can come several times in a row; one that gave no
// bytes is not recorded.
void ExfatCopy::NoteClusters(uint32_t cluster, uint64_t bytes) {
    if (bytes > 0) AppendClusterRun(runs, cluster);
}

namespace {

// exFAT keeps local time and, when the writer knew it, the offset from UTC: with the offset
// the moment is exact, without it the local time is read in this machine's zone, as on FAT.
bool ExfatMoment(const EntryTime& t, timespec& moment) {
    if (!IsValidEntryTime(t)) return false;
    const auto offset = UtcOffsetMinutes(t);
    if (!offset) {
        if (!FatLocalTime(t.date, t.time, moment)) return false;
        // The packed time counts in 2-second steps and the centiseconds fill the gap: 150 adds 1
        // second and 500,000,000 ns.
        moment.tv_sec += t.centiseconds / 100;
        moment.tv_nsec = (t.centiseconds % 100) * 10'000'000L;
        return true;
    }
    // Unpacks the FAT bit fields: time 0x645A is hour 12, minute 34 and 26 * 2 = 52 seconds.
    return CalendarTimeWithOffset(1980 + (t.date >> 9), (t.date >> 5) & 0x0F, t.date & 0x1F,
                                  t.time >> 11, (t.time >> 5) & 0x3F, (t.time & 0x1F) * 2,
                                  t.centiseconds, *offset, moment);
}

}  // namespace

// A time that cannot be converted leaves its flag false, and the caller must check that before
// using the value.
EntryTimes ExfatVolume::EntryTimes(const FoundEntry& entry) const {
    ::EntryTimes times;
    times.hasModified = ExfatMoment(entry.modified, times.modified);
    times.hasAccessed = ExfatMoment(entry.accessed, times.accessed);
    return times;
}
