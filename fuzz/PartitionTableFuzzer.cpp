// The partition-table reader on an arbitrary source: the input is the whole source, its
// first 512 bytes sector 0. Extended chains, GPT headers and entry arrays all come from it.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "volume/PartitionTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::array<uint8_t, 512> sector0{};
    if (size != 0) std::memcpy(sector0.data(), data, std::min(size, sector0.size()));
    const SourceReader read = [data, size](uint64_t offset, size_t count, uint8_t* out) {
        if (offset > size || size - offset < count) return false;
        if (count != 0) std::memcpy(out, data + offset, count);  // an empty GPT entry array
        return true;
    };
    LooksLikeFatBootSector(sector0.data());
    for (uint32_t unit : {512u, 4096u}) ReadPartitionTable(sector0.data(), read, unit, size);
    ReadPartitionTable(sector0.data(), read, 512, 0);  // unknown source size
    return 0;
}
