#include "app/SearchEstimate.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/Document.h"
#include "app/ScanReport.h"
#include "volume/RawDisk.h"
#include "volume/ReadBuffer.h"

namespace {

// Large enough for a card's sequential pace, small enough to pass unnoticed on a slow one.
constexpr uint64_t kSampleBytes = 4 * 1024 * 1024;

}  // namespace

uint64_t SecondsToRead(uint64_t bytes, uint64_t sampleBytes, double sampleSeconds) {
    if (sampleBytes == 0) return 0;
    return static_cast<uint64_t>(
        std::ceil(static_cast<double>(bytes) / static_cast<double>(sampleBytes) * sampleSeconds));
}

SearchEstimate EstimateSearch(Document& document) {
    SearchEstimate estimate;
    if (!document.HasVolume() || document.device == nullptr ||
        !ReportScan(document).refusal.empty())
        return estimate;
    const VolumeDescription volume = DescribeVolume(document);
    const char letter = document.driveLetter;
    const uint32_t sectorSize = document.device->SectorSize(letter);
    if (sectorSize == 0 || volume.bytes < sectorSize) return estimate;
    // From the middle of the volume: the metadata at its start was just read and is cached, so
    // it would read faster than the free space does.
    const uint64_t bytes = std::min(kSampleBytes, volume.bytes / 2) / sectorSize * sectorSize;
    if (bytes == 0) return estimate;
    const uint64_t first = volume.bytes / 2 / sectorSize;
    ReadBuffer buffer(bytes);
    const auto start = std::chrono::steady_clock::now();
    const int result = document.device->ReadDirect(
        letter, first, static_cast<uint32_t>(bytes / sectorSize), buffer.data());
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (result != 0) return estimate;
    estimate.known = true;
    estimate.freeBytes = volume.freeBytes;
    estimate.seconds = SecondsToRead(volume.freeBytes, bytes, took.count());
    return estimate;
}
