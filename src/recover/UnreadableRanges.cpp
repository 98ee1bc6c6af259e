/*
 * Keeps the list of a file's zero-filled stretches, which the sums and the text are then taken
 * from. SalvagingReader passes the same vector to NoteUnreadable after one read after another, and
 * since a new sector is compared with the last range alone, neighbours merge only when noted in
 * file order.
 */
#include "recover/UnreadableRanges.h"

#include <algorithm>

#include "recover/RecoverSummary.h"
#include "volume/RawDisk.h"

void NoteUnreadable(std::vector<UnreadableRange>& ranges, const SalvagedRead& salvaged,
                    uint64_t fileOffset, uint64_t fileSize) {
    for (const uint32_t index : salvaged.unreadable) {
        const uint64_t start = fileOffset + uint64_t{index} * salvaged.sectorSize;
        // Stopping here, not skipping, relies on rising indexes: later sectors then start past the
        // file's end as well.
        if (start >= fileSize) break;
        // For a file of 1,000 bytes in 512-byte sectors, the second sector counts 488 bytes.
        const uint64_t bytes = std::min<uint64_t>(salvaged.sectorSize, fileSize - start);
        const uint64_t sector = salvaged.sourceFirstSector + index;
        if (!ranges.empty()) {
            UnreadableRange& last = ranges.back();
            // Following on in the file is not enough: a fragmented file jumps on the source, and a
            // range can name only one run of sectors there.
            if (last.fileOffset + last.bytes == start &&
                last.sourceSector + last.sectors == sector &&
                last.sectorSize == salvaged.sectorSize) {
                last.bytes += bytes;
                ++last.sectors;
                continue;
            }
        }
        ranges.push_back({start, bytes, sector, 1, salvaged.sectorSize});
    }
}

uint64_t UnreadableBytes(const std::vector<UnreadableRange>& ranges) {
    uint64_t bytes = 0;
    for (const UnreadableRange& range : ranges) bytes += range.bytes;
    return bytes;
}

uint64_t UnreadableSectors(const std::vector<UnreadableRange>& ranges) {
    uint64_t sectors = 0;
    for (const UnreadableRange& range : ranges) sectors += range.sectors;
    return sectors;
}

std::string UnreadableRangeText(const UnreadableRange& range) {
    // Both ends are inclusive: 8,192 bytes from 20,480 end at 28,671. An empty range would give an
    // end before its start.
    return "bytes " + GroupedNumber(range.fileOffset) + " to " +
           GroupedNumber(range.fileOffset + range.bytes - 1) + " (sector" +
           (range.sectors == 1 ? " " + GroupedNumber(range.sourceSector)
                               : "s " + GroupedNumber(range.sourceSector) + " to " +
                                     GroupedNumber(range.sourceSector + range.sectors - 1)) +
           ")";
}
