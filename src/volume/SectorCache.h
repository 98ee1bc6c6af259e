#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>

#include "volume/PartitionTable.h"

// A read-through cache of one volume that keeps what was read, at the size it was asked for,
// with least-recently-used eviction and a fixed memory bound. FAT32 volumes read their FAT
// one sector per lookup and the walk may read a directory cluster again; both come from
// memory here. A request that lies within one kept block is served from it; any other is
// read from the disk at its own size and kept in its turn.
//
// It hands out exactly what the disk holds: only reads that succeeded are kept, and a failed
// read answers with its own result every time. Requests of DIRECT_READ_BYTES or more (file
// data, free-space searches) go straight into the caller's buffer and are not kept, so that
// a large sequential read costs no copy and does not push the metadata out. A read that
// starts at byte 0 (the boot sector, which the disk-changed check reads) always goes to the
// disk, and when the boot sector differs from the one seen before (or cannot be read), the
// medium was changed and everything kept is dropped.
class SectorCache {
  public:
    // Enough for the FAT sectors a walk looks up again and again; directory clusters are read
    // once each, so a larger bound only holds memory (it was a third of a listing's peak).
    static constexpr size_t DEFAULT_MAX_BYTES = 4 * 1024 * 1024;
    static constexpr size_t DIRECT_READ_BYTES = 256 * 1024;

    // `read` reads bytes of the volume (offset 0 = its first byte). Where a Read fails,
    // `reread` (if any) is asked for the same bytes once more before Read gives up: the
    // device reads them sector by sector past its page cache, in which one bad sector fails
    // its neighbours too.
    explicit SectorCache(SourceReader read, size_t maxBytes = DEFAULT_MAX_BYTES,
                         SourceReader reread = {});

    bool Read(uint64_t offset, size_t size, uint8_t* out);
    // Reads from the disk into `out` whatever its size, keeping nothing.
    bool ReadDirect(uint64_t offset, size_t size, uint8_t* out);
    void Clear();
    // Counts the times the medium was found changed: what was derived from earlier reads
    // (a free-cluster bitmap, say) is stale when the count moved on.
    const uint64_t& MediumGeneration() const { return generation_; }

  private:
    struct Block {
        std::unique_ptr<uint8_t[]> bytes;
        size_t size = 0;
        std::list<uint64_t>::iterator useEntry;
    };

    bool CopyFromBlock(uint64_t offset, size_t size, uint8_t* out);
    void Keep(uint64_t offset, size_t size, const uint8_t* bytes);
    bool ReadBootSector(size_t size, uint8_t* out, bool reread);
    bool ReadSource(uint64_t offset, size_t size, uint8_t* out, bool reread);
    void Evict();

    SourceReader read_;
    SourceReader reread_;
    size_t maxBytes_;
    size_t keptBytes_ = 0;
    std::map<uint64_t, Block> blocks_;  // by offset; blocks may overlap
    std::list<uint64_t> useOrder_;      // offsets of blocks_, most recently used first
    std::unique_ptr<uint8_t[]> bootSector_;
    size_t bootSectorSize_ = 0;
    uint64_t generation_ = 0;
};
