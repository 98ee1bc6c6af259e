#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SalvagedRead;

// Bytes of a recovered file that could not be read and were written as zeros: where they
// stand in the file and where on the source (the image or the device, in its own sectors),
// so that the user can find them with ddrescue or a hex viewer.
struct UnreadableRange {
    uint64_t fileOffset = 0;
    uint64_t bytes = 0;
    uint64_t sourceSector = 0;
    uint64_t sectors = 0;
    uint32_t sectorSize = 0;

    friend bool operator==(const UnreadableRange&, const UnreadableRange&) = default;
};

// Notes the unreadable sectors of `salvaged`, a read whose first byte is the file's byte
// `fileOffset`, as ranges of a file of `fileSize` bytes (its last sector may hold fewer); a
// range that goes on from the last one extends it.
void NoteUnreadable(std::vector<UnreadableRange>& ranges, const SalvagedRead& salvaged,
                    uint64_t fileOffset, uint64_t fileSize);

uint64_t UnreadableBytes(const std::vector<UnreadableRange>& ranges);
uint64_t UnreadableSectors(const std::vector<UnreadableRange>& ranges);

// "bytes 20,480 to 28,671 (sectors 1,234 to 1,249)", one range.
std::string UnreadableRangeText(const UnreadableRange& range);
