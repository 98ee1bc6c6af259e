/*
 * Turns a FAT, read from the drive or already in memory, into one bit per cluster, set where the
 * entry is zero, and answers run searches from those bits. Whichever way the bits are filled,
 * CountFree must run last, since it clears entries 0 and 1 before counting. Searches then go 64
 * clusters at a time.
 */
#include "volume/FreeClusterBitmap.h"

#include <algorithm>
#include <bit>

#include "volume/LittleEndian.h"
#include "volume/ReadBuffer.h"
#include "volume/VolumeDrive.h"

namespace {

// The top four bits of a FAT32 entry are reserved, so an entry with only those set still counts as
// free.
constexpr uint32_t kEntryMask = 0x0FFFFFFF;
constexpr uint32_t kEntryBytes = 4;

}  // namespace

bool FreeClusterBitmap::Build(const VolumeDrive& drive, uint32_t fatStart, uint32_t bytesPerSector,
                              uint32_t entryCount) {
    words_.clear();
    size_ = 0;
    freeCount_ = 0;
    // A sector larger than the buffer would make sectorsPerRead 0, and the loop below would never
    // advance.
    if (bytesPerSector == 0 || bytesPerSector > READ_BYTES) return false;
    const uint32_t sectorsPerRead = READ_BYTES / bytesPerSector;
    const uint64_t fatBytes = uint64_t{entryCount} * kEntryBytes;
    const uint64_t sectorCount = (fatBytes + bytesPerSector - 1) / bytesPerSector;
    if (sectorCount > UINT32_MAX - fatStart) return false;
    std::vector<uint64_t> words((uint64_t{entryCount} + 63) / 64, 0);
    ReadBuffer buffer(READ_BYTES);
    uint32_t cluster = 0;
    for (uint64_t done = 0; done < sectorCount;) {
        const auto count =
            static_cast<uint32_t>(std::min<uint64_t>(sectorsPerRead, sectorCount - done));
        if (drive.ReadDirect(fatStart + done, count, buffer.data()) != 0) return false;
        // The last sector may hold more entries than remain: 130 entries fill 520 bytes, so two
        // 512-byte sectors bring 256 and only 130 are taken.
        const auto entries = static_cast<uint32_t>(std::min<uint64_t>(
            uint64_t{count} * bytesPerSector / kEntryBytes, entryCount - cluster));
        for (uint32_t i = 0; i < entries; ++i, ++cluster) {
            if ((ReadLe32(buffer.data() + size_t{i} * kEntryBytes) & kEntryMask) == 0) {
                words[cluster / 64] |= uint64_t{1} << (cluster % 64);
            }
        }
        done += count;
    }
    // Stored only after every read succeeded, so a failure midway leaves the members cleared
    // above.
    words_ = std::move(words);
    size_ = entryCount;
    CountFree();
    return true;
}

void FreeClusterBitmap::BuildFromTable(const uint16_t* entries, uint32_t entryCount) {
    BuildFrom(entryCount, [entries](uint32_t c) { return entries[c] == 0; });
}

void FreeClusterBitmap::CountFree() {
    freeCount_ = 0;
    for (uint32_t c = 0; c < std::min<uint32_t>(2, size_); ++c) words_[0] &= ~(uint64_t{1} << c);
    for (uint64_t word : words_) freeCount_ += static_cast<uint32_t>(std::popcount(word));
}

uint32_t FreeClusterBitmap::FindBit(uint32_t from, bool free, uint32_t limit) const {
    limit = std::min(limit, size_);
    if (from >= limit) return limit;
    size_t index = from / 64;
    const size_t lastIndex = (uint64_t{limit} - 1) / 64;
    // Drops the bits below `from`: for 70, bits 0 to 5 of word 1.
    uint64_t word = (free ? words_[index] : ~words_[index]) & (~uint64_t{0} << (from % 64));
    while (word == 0) {
        if (++index > lastIndex) return limit;
        word = free ? words_[index] : ~words_[index];
    }
    const uint64_t found = index * 64 + static_cast<uint64_t>(std::countr_zero(word));
    // The last word can match past `limit`, as its unused bits look taken once inverted.
    return static_cast<uint32_t>(std::min<uint64_t>(found, limit));
}

FreeClusterRun FreeClusterBitmap::NextFreeRun(uint32_t from, uint32_t maxCount) const {
    const uint32_t start = FindBit(from, true);
    if (start >= size_ || maxCount == 0) return {};
    // A run is looked at no farther than asked: on an empty card the run is the whole card.
    const uint64_t most = std::min<uint64_t>(uint64_t{start} + maxCount, size_);
    // With clusters 5 to 9 free, `from` 3 and `maxCount` 3, the search stops at 8 and gives {5,
    // 3}.
    const uint32_t end = FindBit(start, false, static_cast<uint32_t>(most));
    return {start, end - start};
}
