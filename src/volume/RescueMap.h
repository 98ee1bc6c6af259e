#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

// The errno of a read that the mapfile refuses: no error of the device, so that what names a
// failed read can say that ddrescue did not rescue it.
inline constexpr int READ_NOT_RESCUED = ENOTRECOVERABLE;

// A GNU ddrescue mapfile of the image being read: which byte ranges of the source were
// rescued ('+') and which were not ('-' bad, '/' not scraped, '*' not trimmed, '?' not tried).
// Bytes outside the '+' areas are zeros in the image, not the card's: reading them would hand
// out zeros as file data, so they count as unreadable without being read.
class RescueMap {
  public:
    // Reads the mapfile at `path` (comments '#', the status line, then "pos size status" lines,
    // numbers in decimal or 0x hex). False with `error` set when it cannot be read or parsed.
    bool Load(const std::string& path, std::string& error);

    // Whether every byte of [offset, offset + size) of the source lies in a rescued area.
    bool Rescued(uint64_t offset, uint64_t size) const;
    // How many bytes of [offset, offset + size) lie outside the rescued areas.
    uint64_t UnrescuedBytes(uint64_t offset, uint64_t size) const;

    struct Area {
        uint64_t pos = 0;
        uint64_t size = 0;
        char status = '?';
    };
    const std::vector<Area>& Areas() const { return areas_; }
    // One past the last byte the map names: the size of the source ddrescue read.
    uint64_t End() const { return areas_.empty() ? 0 : areas_.back().pos + areas_.back().size; }

  private:
    std::vector<Area> areas_;  // in the order of the file: ascending, not overlapping
};
