#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ExfatVolume;
class Fat32Volume;
class FatVolume;
class ReadExtents;
class RescueMap;

// Where a volume keeps the structures a listing reads before any file: its boot region, its
// FATs, the FAT12/FAT16 root region, exFAT's allocation bitmap and up-case table (a region per
// run of their clusters). `name` as a sentence names it ("the FAT"); sectors are the volume's,
// counted from its first.
struct MetadataRegion {
    std::string name;
    uint64_t firstSector = 0;
    uint64_t sectors = 0;
};

std::vector<MetadataRegion> MetadataRegionsOf(const FatVolume& volume);
std::vector<MetadataRegion> MetadataRegionsOf(const Fat32Volume& volume);
std::vector<MetadataRegion> MetadataRegionsOf(const ExfatVolume& volume);

// What of `regions` the listing asked for (`asked`, bytes of the source) and ddrescue's `map`
// says it did not rescue, one line per region: "the FAT's sectors 812 to 830 were not
// rescued", sectors of `bytesPerSector` bytes counted on the source (the volume starts
// `sourceOffset` bytes into it), as ddrescue and the user know them. Empty when none.
std::vector<std::string> UnrescuedMetadataLines(const std::vector<MetadataRegion>& regions,
                                                uint32_t bytesPerSector, uint64_t sourceOffset,
                                                const RescueMap& map, const ReadExtents& asked);
