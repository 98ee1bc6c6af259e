#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

#include "volume/PartitionTable.h"

// A read-through cache of one volume, in aligned chunks with least-recently-used eviction and
// a fixed memory bound. FAT32 volumes read their FAT one sector per lookup and the walk reads
// directory clusters again and again; both come from memory here.
//
// It hands out exactly what the disk holds: a chunk is kept only when it was read whole, and a
// request that touches a chunk that could not be read (the end of the volume, a bad sector)
// is read directly, byte for byte as asked, and answers with its own result. A read that
// starts at byte 0 (the boot sector, which the disk-changed check reads) always goes to the
// disk, and when the boot sector differs from the one seen before (or cannot be read), the
// medium was changed and everything cached is dropped. At least two chunks are kept, since
// one request can span two.
class SectorCache {
  public:
    static constexpr size_t DEFAULT_CHUNK_BYTES = 64 * 1024;
    static constexpr size_t DEFAULT_MAX_BYTES = 32 * 1024 * 1024;

    // `read` reads bytes of the volume (offset 0 = its first byte); `volumeLength` is where
    // the volume ends.
    SectorCache(SourceReader read, uint64_t volumeLength, size_t chunkBytes = DEFAULT_CHUNK_BYTES,
                size_t maxBytes = DEFAULT_MAX_BYTES);

    bool Read(uint64_t offset, size_t size, uint8_t* out);
    void Clear();

  private:
    struct Chunk {
        std::vector<uint8_t> bytes;
        std::list<uint64_t>::iterator useEntry;
    };

    const Chunk* FindOrLoad(uint64_t index);
    bool CopyFromChunks(uint64_t offset, size_t size, uint8_t* out);
    bool ReadBootSector(size_t size, uint8_t* out);
    void Evict();

    SourceReader read_;
    uint64_t volumeLength_;
    size_t chunkBytes_;
    size_t maxChunks_;
    std::unordered_map<uint64_t, Chunk> chunks_;
    std::list<uint64_t> useOrder_;  // most recently used first
    std::vector<uint8_t> bootSector_;
};
