/*
 * Serves reads of one volume from memory where a kept block covers them, and otherwise from the
 * source callbacks. Read sends requests at byte 0 to ReadBootSector, large ones straight to
 * ReadSource, and the rest through CopyFromBlock, with Keep storing what had to be read. The block
 * map and the use-order list describe the same set of blocks, so Keep, Evict and Clear change both
 * along with the byte count.
 */
#include "volume/SectorCache.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr size_t kBootSectorBytes = 512;

}  // namespace

SectorCache::SectorCache(SourceReader read, size_t maxBytes, SourceReader reread)
    : read_(std::move(read)), reread_(std::move(reread)), maxBytes_(maxBytes) {}

bool SectorCache::Read(uint64_t offset, size_t size, uint8_t* out) {
    if (size == 0) return true;
    if (offset == 0) return ReadBootSector(size, out, true);
    if (size >= DIRECT_READ_BYTES || size > maxBytes_) return ReadSource(offset, size, out, true);
    if (CopyFromBlock(offset, size, out)) return true;
    if (!ReadSource(offset, size, out, true)) return false;
    Keep(offset, size, out);
    return true;
}

bool SectorCache::ReadDirect(uint64_t offset, size_t size, uint8_t* out) {
    if (size == 0) return true;
    if (offset == 0) return ReadBootSector(size, out, false);
    return read_(offset, size, out);
}

bool SectorCache::ReadSource(uint64_t offset, size_t size, uint8_t* out, bool reread) {
    if (read_(offset, size, out)) return true;
    return reread && reread_ && reread_(offset, size, out);
}

void SectorCache::Clear() {
    blocks_.clear();
    useOrder_.clear();
    keptBytes_ = 0;
}

// The comparison covers at most the first 512 bytes, so reads of 512 and 4096 bytes at offset 0
// agree on an unchanged medium. The first successful read also moves the generation on, because
// the remembered size starts at 0.
bool SectorCache::ReadBootSector(size_t size, uint8_t* out, bool reread) {
    if (!ReadSource(0, size, out, reread)) {
        Clear();  // no readable medium: whatever comes next must not come from the last one
        bootSectorSize_ = 0;
        ++generation_;
        return false;
    }
    const size_t seen = std::min(size, kBootSectorBytes);
    if (bootSectorSize_ != seen || std::memcmp(bootSector_.get(), out, seen) != 0) {
        Clear();
        bootSector_ = std::make_unique_for_overwrite<uint8_t[]>(seen);
        std::memcpy(bootSector_.get(), out, seen);
        bootSectorSize_ = seen;
        ++generation_;
    }
    return true;
}

// The kept block that starts nearest before the request holds it, or none does: blocks are
// read at the walk's own sizes (a sector, a cluster), so a request within an earlier one
// starts in it.
bool SectorCache::CopyFromBlock(uint64_t offset, size_t size, uint8_t* out) {
    auto found = blocks_.upper_bound(offset);
    if (found == blocks_.begin()) return false;
    --found;
    const Block& block = found->second;
    const uint64_t from = offset - found->first;
    // The first test keeps the unsigned subtraction from wrapping. For a 4096-byte block at 4096,
    // a request for 512 bytes at 4608 has `from` = 512, and the 3584 bytes left cover it.
    if (from > block.size || block.size - from < size) return false;
    std::memcpy(out, block.bytes.get() + from, size);
    // splice moves the list node without invalidating its iterator, so `useEntry` stays valid.
    useOrder_.splice(useOrder_.begin(), useOrder_, block.useEntry);
    return true;
}

// Needs `size` <= maxBytes_, which Read ensures: the eviction loop then always makes enough room.
// A block already at this offset was too short for the request, and goes first because emplace
// would not replace it.
void SectorCache::Keep(uint64_t offset, size_t size, const uint8_t* bytes) {
    if (const auto same = blocks_.find(offset); same != blocks_.end()) {
        keptBytes_ -= same->second.size;
        useOrder_.erase(same->second.useEntry);
        blocks_.erase(same);
    }
    while (!blocks_.empty() && keptBytes_ + size > maxBytes_) Evict();
    Block block;
    block.bytes = std::make_unique_for_overwrite<uint8_t[]>(size);
    std::memcpy(block.bytes.get(), bytes, size);
    block.size = size;
    useOrder_.push_front(offset);
    block.useEntry = useOrder_.begin();
    blocks_.emplace(offset, std::move(block));
    keptBytes_ += size;
}

void SectorCache::Evict() {
    // The block is looked up through the last list entry, so that entry is popped only after the
    // map erase.
    const auto oldest = blocks_.find(useOrder_.back());
    keptBytes_ -= oldest->second.size;
    blocks_.erase(oldest);
    useOrder_.pop_back();
}
