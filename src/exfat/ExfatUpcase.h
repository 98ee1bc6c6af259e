#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The up-case table of an exFAT volume: how the volume compares names, and so what its name
// hashes are computed over. Stored compressed: 0xFFFF followed by a count stands for that
// many characters that map to themselves.
class ExfatUpcaseTable {
  public:
    ExfatUpcaseTable();  // identity, until Load or LoadFallback

    // The table's bytes as stored on the volume. False, leaving the identity, when the bytes
    // cannot be a table (odd length, longer than 65536 units decompressed, a run past the end).
    bool Load(const uint8_t* bytes, size_t size);
    // Upper case of the Latin, Greek and Cyrillic letters only: what is left when the volume's
    // own table is lost. Names outside them then fail their hash and are not trusted.
    void LoadFallback();

    uint16_t Map(uint16_t unit) const { return map_[unit]; }

  private:
    std::vector<uint16_t> map_;
};

// The largest table: one unit for each of the 65536 characters.
inline constexpr size_t EXFAT_UPCASE_MAX_BYTES = 65536 * 2;

// The 32-bit checksum the up-case table entry carries: over every byte of the stored table.
uint32_t ExfatTableChecksum(const uint8_t* bytes, size_t size);

// The 16-bit hash the stream extension carries: over the up-cased name, each unit as its low
// byte then its high byte.
uint16_t ExfatNameHash(const std::u16string& name, const ExfatUpcaseTable& upcase);
