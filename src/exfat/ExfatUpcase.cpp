/*
 * Expands a volume's compressed up-case table into one entry per 16-bit character, and computes
 * the table checksum and the name hash. The map starts as the identity until Load or LoadFallback
 * replaces it. ExfatNameHash looks names up in it, so hashes change with the table loaded.
 */
#include "exfat/ExfatUpcase.h"

#include "scan/CodePage.h"
#include "volume/LittleEndian.h"

namespace {

constexpr size_t kCharacters = 65536;
constexpr uint16_t kIdentityRun = 0xFFFF;

}  // namespace

ExfatUpcaseTable::ExfatUpcaseTable() : map_(kCharacters) {
    for (size_t c = 0; c < kCharacters; ++c) map_[c] = static_cast<uint16_t>(c);
}

bool ExfatUpcaseTable::Load(const uint8_t* bytes, size_t size) {
    if (size % 2 != 0 || size == 0 || size > EXFAT_UPCASE_MAX_BYTES) return false;
    std::vector<uint16_t> map(kCharacters);
    for (size_t c = 0; c < kCharacters; ++c) map[c] = static_cast<uint16_t>(c);
    const size_t units = size / 2;
    size_t next = 0;  // the character the next stored unit maps
    for (size_t i = 0; i < units; ++i) {
        const uint16_t unit = ReadLe16(bytes + 2 * i);
        // A 0xFFFF in the last unit has no count after it and is stored as a mapping.
        if (unit == kIdentityRun && i + 1 < units) {
            next += ReadLe16(bytes + 2 * ++i);
            // Exactly 65536 passes, since a run may end the table.
            if (next > kCharacters) return false;
            continue;
        }
        if (next >= kCharacters) return false;
        map[next++] = unit;
    }
    // Replaced only after every unit has passed, so a refused table leaves the earlier map.
    map_ = std::move(map);
    return true;
}

void ExfatUpcaseTable::LoadFallback() {
    for (size_t c = 0; c < kCharacters; ++c) {
        const uint32_t upper = UnicodeUpperCase(static_cast<uint32_t>(c));
        map_[c] = static_cast<uint16_t>(upper <= 0xFFFF ? upper : c);
    }
}

uint32_t ExfatTableChecksum(const uint8_t* bytes, size_t size) {
    uint32_t sum = 0;
    // Rotates right one bit, then adds: bytes 1, 2 give 0x80000002.
    for (size_t i = 0; i < size; ++i) sum = ((sum >> 1) | ((sum & 1) << 31)) + bytes[i];
    return sum;
}

uint16_t ExfatNameHash(const std::u16string& name, const ExfatUpcaseTable& upcase) {
    uint16_t hash = 0;
    auto add = [&hash](uint8_t byte) {
        hash = static_cast<uint16_t>(((hash & 1) ? 0x8000 : 0) + (hash >> 1) + byte);
    };
    for (char16_t unit : name) {
        const uint16_t upper = upcase.Map(static_cast<uint16_t>(unit));
        add(static_cast<uint8_t>(upper & 0xFF));
        add(static_cast<uint8_t>(upper >> 8));
    }
    return hash;
}
