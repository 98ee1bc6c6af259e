/*
 * Names the parts of a volume's metadata that the scan asked for and ddrescue did not rescue. The
 * MetadataRegionsOf overloads list the regions in sectors of the volume; UnrescuedMetadataLines
 * moves them to byte positions in the source and intersects them with the ranges asked for and
 * with the unrescued areas of the map. What is left becomes one line of text per region name.
 */
#include "app/UnrescuedMetadata.h"

#include <algorithm>

#include "exfat/ExfatVolume.h"
#include "fat/Fat32Volume.h"
#include "fat/FatVolume.h"
#include "volume/ExfatLayout.h"
#include "volume/ReadExtents.h"
#include "volume/RescueMap.h"

namespace {

using Range = ReadExtents::Range;

// The parts of [first, end) that lie in `ranges` (ascending, none touching another).
std::vector<Range> Within(uint64_t first, uint64_t end, const std::vector<Range>& ranges) {
    // Ranges are half open. [100, 500) against 0 to 200 and 300 to 600 gives 100 to 200 and 300 to
    // 500; a range that merely touches an end gives a == b and is dropped.
    std::vector<Range> parts;
    for (const auto& [from, to] : ranges) {
        const uint64_t a = std::max(first, from);
        const uint64_t b = std::min(end, to);
        if (a < b) parts.emplace_back(a, b);
    }
    return parts;
}

// The areas the map does not mark rescued, as byte ranges of the source.
std::vector<Range> NotRescued(const RescueMap& map) {
    std::vector<Range> areas;
    for (const RescueMap::Area& area : map.Areas()) {
        if (area.status == '+' || area.size == 0) continue;
        // Areas that adjoin are joined even if their statuses differ, so a loss reads as one
        // range: 512 bytes at 0 and 1024 bytes at 512 become 0 to 1536. This relies on the areas
        // coming in ascending order.
        if (!areas.empty() && areas.back().second == area.pos)
            areas.back().second += area.size;
        else
            areas.emplace_back(area.pos, area.pos + area.size);
    }
    return areas;
}

// Needs a sector size other than 0 and parts that are not empty; the caller sees to both.
std::string SectorsText(const std::vector<Range>& parts, uint32_t bytesPerSector) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        const uint64_t first = parts[i].first / bytesPerSector;
        // The end is exclusive, hence the minus 1: bytes 1024 to 2048 in 512-byte sectors are "2
        // to 3", not "2 to 4".
        const uint64_t last = (parts[i].second - 1) / bytesPerSector;
        if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
        text += std::to_string(first);
        if (last != first) text += " to " + std::to_string(last);
    }
    return text;
}

}  // namespace

// Sectors count from the start of the volume. The first two FAT copies carry different names,
// which gives each its own line later on.
std::vector<MetadataRegion> MetadataRegionsOf(const FatVolume& v) {
    std::vector<MetadataRegion> regions = {{"the boot region", 0, v.reservedSectors}};
    for (uint32_t copy = 0; copy < v.fatCount; ++copy)
        regions.push_back({copy == 0 ? "the FAT" : "the second FAT",
                           v.firstFatSector + uint64_t{copy} * v.sectorsPerFat, v.sectorsPerFat});
    regions.push_back({"the root directory", v.rootDirStart, v.rootDirSectors});
    return regions;
}

// No root directory region here: on FAT32 it is a cluster chain like other directories and has no
// fixed place.
std::vector<MetadataRegion> MetadataRegionsOf(const Fat32Volume& v) {
    std::vector<MetadataRegion> regions = {{"the boot region", 0, v.reservedSectors}};
    for (uint32_t copy = 0; copy < v.fatCount; ++copy)
        regions.push_back({copy == 0 ? "the FAT" : "the second FAT",
                           v.firstFatSector + uint64_t{copy} * v.sectorsPerFat, v.sectorsPerFat});
    return regions;
}

namespace {

// One region per run of consecutive clusters, all under one name.
void AddClusterRuns(const ExfatVolume& v, const std::string& name,
                    const std::vector<uint32_t>& clusters, std::vector<MetadataRegion>& regions) {
    // Clusters 5, 6, 7, 10 give two regions, one of three clusters and one of a single cluster.
    // They must be pushed one after the other, because only neighbours of the same name are joined
    // into a line.
    for (size_t i = 0; i < clusters.size();) {
        size_t end = i + 1;
        while (end < clusters.size() && clusters[end] == clusters[end - 1] + 1) ++end;
        regions.push_back(
            {name, v.ClusterSector(clusters[i]), uint64_t{v.sectorsPerCluster} * (end - i)});
        i = end;
    }
}

}  // namespace

std::vector<MetadataRegion> MetadataRegionsOf(const ExfatVolume& v) {
    // An exFAT FAT entry takes 4 bytes, and a partly used sector counts whole: a clusterLimit of
    // 1000 makes 4000 bytes, which is 8 sectors of 512.
    const uint64_t fatBytes = uint64_t{v.clusterLimit} * 4;
    const uint64_t fatSectors =
        v.bytesPerSector != 0 ? (fatBytes + v.bytesPerSector - 1) / v.bytesPerSector : 0;
    std::vector<MetadataRegion> regions = {
        {"the boot region", 0, EXFAT_BOOT_REGION_SECTORS},
        {"the backup boot region", EXFAT_BACKUP_BOOT_REGION, EXFAT_BOOT_REGION_SECTORS},
        {"the FAT", v.activeFatStart, fatSectors}};
    AddClusterRuns(v, "the allocation bitmap", v.bitmapClusters, regions);
    AddClusterRuns(v, "the up-case table", v.upcaseClusters, regions);
    return regions;
}

std::vector<std::string> UnrescuedMetadataLines(const std::vector<MetadataRegion>& regions,
                                                uint32_t bytesPerSector, uint64_t sourceOffset,
                                                const RescueMap& map, const ReadExtents& asked) {
    std::vector<std::string> lines;
    // Guards the divisions in SectorsText.
    if (bytesPerSector == 0) return lines;
    const std::vector<Range> notRescued = NotRescued(map);
    // Regions that follow each other under one name (the runs of a table's clusters) make
    // one line.
    for (size_t i = 0; i < regions.size();) {
        const std::string& name = regions[i].name;
        std::vector<Range> lost;
        // This loop advances the outer index. Its first pass always matches, as `name` comes from
        // the same region, so the outer loop cannot stall.
        for (; i < regions.size() && regions[i].name == name; ++i) {
            // The sectors reported are thus those of the source, not of the volume: sector 32 of a
            // volume at offset 1048576 is named as 2080, with 512-byte sectors.
            const uint64_t first = sourceOffset + regions[i].firstSector * bytesPerSector;
            const uint64_t end = first + regions[i].sectors * bytesPerSector;
            // Metadata the scan did not ask for is left out, even if it was not rescued.
            for (const auto& [from, to] : Within(first, end, asked.Ranges())) {
                const std::vector<Range> parts = Within(from, to, notRescued);
                lost.insert(lost.end(), parts.begin(), parts.end());
            }
        }
        if (lost.empty()) continue;
        // Singular only for a single range no longer than one sector; two separate ranges take the
        // plural.
        const bool one = lost.size() == 1 && lost[0].second - lost[0].first <= bytesPerSector;
        lines.push_back(name + (one ? "'s sector " : "'s sectors ") +
                        SectorsText(lost, bytesPerSector) +
                        (one ? " was not rescued" : " were not rescued"));
    }
    return lines;
}
