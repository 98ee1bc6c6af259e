#include "volume/SectorCache.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr size_t kBootSectorBytes = 512;

}  // namespace

SectorCache::SectorCache(SourceReader read, uint64_t volumeLength, size_t chunkBytes,
                         size_t maxBytes)
    : read_(std::move(read)),
      volumeLength_(volumeLength),
      chunkBytes_(chunkBytes),
      maxChunks_(std::max<size_t>(2, maxBytes / chunkBytes)) {}

bool SectorCache::Read(uint64_t offset, size_t size, uint8_t* out) {
    if (size == 0) return true;
    if (offset == 0) return ReadBootSector(size, out);
    if (size <= chunkBytes_ && CopyFromChunks(offset, size, out)) return true;
    return read_(offset, size, out);
}

void SectorCache::Clear() {
    chunks_.clear();
    useOrder_.clear();
}

bool SectorCache::ReadBootSector(size_t size, uint8_t* out) {
    if (!read_(0, size, out)) {
        Clear();  // no readable medium: whatever comes next must not come from the last one
        bootSector_.clear();
        return false;
    }
    const size_t seen = std::min(size, kBootSectorBytes);
    if (bootSector_.size() != seen || std::memcmp(bootSector_.data(), out, seen) != 0) {
        Clear();
        bootSector_.assign(out, out + seen);
    }
    return true;
}

// A request within the cache's limit spans one chunk or two.
bool SectorCache::CopyFromChunks(uint64_t offset, size_t size, uint8_t* out) {
    const uint64_t end = offset + size;
    if (end < offset) return false;
    const uint64_t firstIndex = offset / chunkBytes_;
    const uint64_t lastIndex = (end - 1) / chunkBytes_;
    std::vector<const Chunk*> parts;
    for (uint64_t index = firstIndex; index <= lastIndex; ++index) {
        const Chunk* chunk = FindOrLoad(index);
        if (chunk == nullptr) return false;
        parts.push_back(chunk);
    }
    size_t done = 0;
    for (uint64_t index = firstIndex; index <= lastIndex; ++index) {
        const uint64_t chunkStart = index * chunkBytes_;
        const size_t from = static_cast<size_t>(offset + done - chunkStart);
        const size_t take = std::min(size - done, chunkBytes_ - from);
        std::memcpy(out + done, parts[index - firstIndex]->bytes.data() + from, take);
        done += take;
    }
    return true;
}

const SectorCache::Chunk* SectorCache::FindOrLoad(uint64_t index) {
    if (const auto found = chunks_.find(index); found != chunks_.end()) {
        useOrder_.splice(useOrder_.begin(), useOrder_, found->second.useEntry);
        return &found->second;
    }
    const uint64_t start = index * chunkBytes_;
    if (start / chunkBytes_ != index || start > volumeLength_ ||
        volumeLength_ - start < chunkBytes_) {
        return nullptr;  // the last, partial chunk of the volume is read directly
    }
    std::vector<uint8_t> bytes(chunkBytes_);
    if (!read_(start, chunkBytes_, bytes.data())) return nullptr;
    while (chunks_.size() >= maxChunks_) Evict();
    useOrder_.push_front(index);
    Chunk& chunk = chunks_[index];
    chunk.bytes = std::move(bytes);
    chunk.useEntry = useOrder_.begin();
    return &chunk;
}

void SectorCache::Evict() {
    chunks_.erase(useOrder_.back());
    useOrder_.pop_back();
}
