#pragma once

#include <cstdint>
#include <vector>

struct VolumeDrive;

// One run of free clusters: `count` clusters from `start`; count 0 when there is none.
struct FreeClusterRun {
    uint32_t start = 0;
    uint32_t count = 0;
};

// Which clusters a volume has free, one bit each, from a single pass over one copy of its FAT
// (FAT32) or over the FAT12/FAT16 table in memory. A FAT32 lookup costs a sector read, and the
// ratings, the recovery and the free-space search ask about every cluster of large free areas; this
// answers them from memory (a 256 GB card with 32 KiB clusters takes 1 MiB).
class FreeClusterBitmap {
  public:
    // Reads the entries of clusters 0 .. entryCount-1 from the FAT copy that starts at sector
    // `fatStart` of `drive`, in requests of READ_BYTES around the sector cache. False,
    // leaving the bitmap empty, when any of it cannot be read.
    static constexpr uint32_t READ_BYTES = 4 * 1024 * 1024;
    bool Build(const VolumeDrive& drive, uint32_t fatStart, uint32_t bytesPerSector,
               uint32_t entryCount);

    // Entries 0 .. entryCount-1 of a FAT12/FAT16 table already in memory.
    void BuildFromTable(const uint16_t* entries, uint32_t entryCount);
    // Clusters 0 .. count-1 as `isFree(cluster)` answers (an exFAT allocation bitmap).
    template <class IsFree>
    void BuildFrom(uint32_t count, IsFree isFree) {
        words_.assign((uint64_t{count} + 63) / 64, 0);
        for (uint32_t c = 0; c < count; ++c)
            if (isFree(c)) words_[c / 64] |= uint64_t{1} << (c % 64);
        size_ = count;
        CountFree();
    }

    uint32_t Size() const { return size_; }  // clusters covered
    // Free clusters from cluster 2 on (entries 0 and 1 hold no cluster).
    uint32_t FreeCount() const { return freeCount_; }
    bool IsFree(uint32_t cluster) const {
        return cluster < size_ && (words_[cluster / 64] >> (cluster % 64) & 1) != 0;
    }
    // The first run of free clusters at or after `from`, and at most `maxCount` long.
    FreeClusterRun NextFreeRun(uint32_t from, uint32_t maxCount = UINT32_MAX) const;

  private:
    // The first bit at or after `from` and before `limit` that is `free`; `limit` (at most
    // Size()) when there is none.
    uint32_t FindBit(uint32_t from, bool free, uint32_t limit = UINT32_MAX) const;
    void CountFree();  // also clears entries 0 and 1, which are never free clusters

    std::vector<uint64_t> words_;
    uint32_t size_ = 0;
    uint32_t freeCount_ = 0;
};
