#include "exfat/ExfatVolume.h"

#include <algorithm>
#include <array>

#include "exfat/ExfatEntrySet.h"
#include "exfat/ExfatFileLayout.h"
#include "scan/BlankEntry.h"
#include "scan/CompleteScanState.h"
#include "scan/DirectoryWalk.h"
#include "scan/VolumeScan.h"
#include "seams/ScanDialogs.h"
#include "volume/ExfatLayout.h"
#include "volume/LittleEndian.h"
#include "volume/RawDisk.h"

namespace {

constexpr uint32_t kMinSectorBytes = 512;
constexpr uint32_t kMaxSectorBytes = 4096;

// Volume sectors in the device's units: an image reads in 512-byte sectors whatever the
// volume's own size is.
// How many device sectors a volume sector is; 0 when these sectors cannot be named in them.
uint32_t DeviceSectorFactor(const ExfatVolume& v, uint64_t firstSector, uint32_t count) {
    const uint32_t deviceSector = v.device != nullptr ? v.device->SectorSize(v.driveLetter) : 0;
    if (deviceSector == 0 || v.bytesPerSector % deviceSector != 0) return 0;
    const uint32_t factor = v.bytesPerSector / deviceSector;
    if (firstSector > UINT64_MAX / factor || count > UINT32_MAX / factor) return 0;
    return factor;
}

// `read` is the VolumeDrive read to take: through the sector cache, around it, or scattered.
int ReadInDeviceSectors(const ExfatVolume& v, uint64_t firstSector, uint32_t count, uint8_t* buffer,
                        int (VolumeDrive::*read)(uint64_t, uint32_t, void*) const) {
    const uint32_t factor = DeviceSectorFactor(v, firstSector, count);
    if (factor == 0) return -1;
    return (v.*read)(firstSector * factor, count * factor, buffer);
}

}  // namespace

// Opening: lock, boot region, bitmap and up-case table; Scan unlocks it. Whatever cannot be
// done is left in the status flags for the drive command, and the drive is not left locked.
ExfatVolume::ExfatVolume(char letter, RawDiskDevice* dev) : VolumeDrive(letter, dev) {
    lockResult = Lock();
    if (lockResult != 0) return;
    // A region whose geometry leads to no bitmap (a damaged parameter block that still passed
    // the checks and its checksum) gives way to the other, which may.
    for (const BootRegion& region : ReadBootRegions()) {
        UseBootRegion(region);
        fatFailed = 0;
        if (ReadSystemEntries() == 0) {
            opened = true;
            return;
        }
    }
    Unlock();
}

ExfatVolume::ExfatVolume(Unopened, char letter, RawDiskDevice* dev) : VolumeDrive(letter, dev) {}

ExfatVolume::~ExfatVolume() = default;

bool ExfatVolume::IsOnDrive(char letter, RawDiskDevice* device) {
    ExfatVolume probe(Unopened{}, letter, device);
    std::vector<uint8_t> sector(kMaxSectorBytes, 0);
    for (uint32_t size = kMinSectorBytes; size <= kMaxSectorBytes; size *= 2) {
        probe.bytesPerSector = size;
        for (uint32_t regionStart : {0u, EXFAT_BACKUP_BOOT_REGION})
            if (probe.ReadVolumeSectors(regionStart, 1, sector.data()) == 0 &&
                IsExfatBootSector(sector.data()))
                return true;
    }
    return false;
}

int ExfatVolume::ReadVolumeSectors(uint64_t firstSector, uint32_t count, uint8_t* buffer) {
    return ReadInDeviceSectors(*this, firstSector, count, buffer, &VolumeDrive::Read);
}

int ExfatVolume::ReadContentSectors(uint64_t firstSector, uint32_t count, uint8_t* buffer) {
    return ReadInDeviceSectors(*this, firstSector, count, buffer, &VolumeDrive::ReadDirect);
}

int ExfatVolume::ReadScatteredSectors(uint64_t firstSector, uint32_t count, uint8_t* buffer,
                                      std::span<const RequestPart> looked) {
    const uint32_t factor = DeviceSectorFactor(*this, firstSector, count);
    if (factor == 0) return -1;
    return ReadScattered(firstSector * factor, count * factor, buffer, looked);
}

uint32_t ExfatVolume::ReadContentSalvaging(uint64_t firstSector, uint32_t count, uint8_t* buffer,
                                           SalvagedRead& salvaged, bool sectorBySector) {
    const uint32_t factor = DeviceSectorFactor(*this, firstSector, count);
    if (factor == 0) return 0;
    return ReadSalvaging(firstSector * factor, count * factor, buffer, salvaged, sectorBySector) /
           factor;
}

bool ExfatVolume::ReadClustersDirect(uint32_t first, uint32_t count, uint8_t* out) {
    const uint64_t sectors = uint64_t{count} * sectorsPerCluster;
    return IsHeapCluster(first) && sectors <= UINT32_MAX &&
           ReadContentSectors(ClusterSector(first), static_cast<uint32_t>(sectors), out) == 0;
}

uint64_t ExfatVolume::ClusterSector(uint32_t cluster) const {
    return firstDataSector + (uint64_t{cluster} - EXFAT_FIRST_CLUSTER) * sectorsPerCluster;
}

bool ExfatVolume::IsHeapCluster(uint64_t cluster) const {
    return cluster >= EXFAT_FIRST_CLUSTER && cluster < clusterLimit;
}

uint32_t ExfatVolume::FatEntry(uint32_t cluster) {
    if (!IsHeapCluster(cluster)) return EXFAT_BAD_CLUSTER;
    std::array<uint8_t, kMaxSectorBytes> sector{};
    const uint64_t offset = uint64_t{cluster} * 4;
    if (ReadVolumeSectors(activeFatStart + offset / bytesPerSector, 1, sector.data()) != 0) {
        ++fatReadErrors;
        return EXFAT_BAD_CLUSTER;
    }
    return ReadLe32(sector.data() + offset % bytesPerSector);
}

std::vector<uint32_t> ExfatVolume::FollowClusters(uint32_t first, uint64_t maxClusters,
                                                  bool noFatChain, bool freeOnly) {
    std::vector<uint32_t> run;
    std::unordered_set<uint32_t> seen;
    uint64_t c = first;
    while (run.size() < maxClusters && IsHeapCluster(c)) {
        if (freeOnly && bitmap.IsAllocated(c)) break;
        if (!noFatChain && !seen.insert(static_cast<uint32_t>(c)).second) break;  // a loop
        run.push_back(static_cast<uint32_t>(c));
        c = noFatChain ? c + 1 : FatEntry(static_cast<uint32_t>(c));
    }
    return run;
}

// Largest request of ReadClusters.
constexpr size_t EXFAT_METADATA_REQUEST_BYTES = 1024 * 1024;

bool ExfatVolume::ReadClusters(const std::vector<uint32_t>& clusters, std::vector<uint8_t>& out) {
    out.clear();
    const size_t most = std::max<size_t>(1, EXFAT_METADATA_REQUEST_BYTES / bytesPerCluster);
    for (size_t k = 0; k < clusters.size();) {
        // The clusters that follow each other on the disk, as a directory's mostly do, come in
        // one request, past the read-ahead: the directories lie far apart, among files.
        size_t run = 1;
        while (k + run < clusters.size() && run < most && clusters[k + run] == clusters[k] + run)
            ++run;
        // Grown one run at a time: a damaged entry may claim far more than the disk holds.
        const size_t at = out.size();
        out.resize(at + run * bytesPerCluster);
        if (ReadScatteredSectors(ClusterSector(clusters[k]),
                                 static_cast<uint32_t>(run * sectorsPerCluster),
                                 out.data() + at) != 0) {
            // Cluster by cluster, so that what can be read before the failing one is kept.
            out.resize(at);
            for (size_t i = k; i < k + run; ++i) {
                const size_t into = out.size();
                out.resize(into + bytesPerCluster);
                if (ReadVolumeSectors(ClusterSector(clusters[i]), sectorsPerCluster,
                                      out.data() + into) != 0) {
                    out.resize(into);
                    return false;
                }
            }
        }
        k += run;
    }
    return true;
}

// The main region, else the backup. A region whose checksum fails is still used when the
// other is no better: its geometry passed every check, and refusing it would leave the user
// with nothing.
std::vector<ExfatVolume::BootRegion> ExfatVolume::ReadBootRegions() {
    std::vector<BootRegion> usable;
    bool anyRead = false;
    for (uint32_t regionStart : {0u, EXFAT_BACKUP_BOOT_REGION}) {
        for (uint32_t size = kMinSectorBytes; size <= kMaxSectorBytes; size *= 2) {
            bytesPerSector = size;
            std::vector<uint8_t> region(size_t{size} * EXFAT_BOOT_REGION_SECTORS);
            if (ReadVolumeSectors(regionStart, 1, region.data()) != 0) continue;
            anyRead = true;
            ExfatBootSector parsed;
            if (ParseExfatBootSector(region.data(), parsed) != EXFAT_BOOT_OK) continue;
            if ((1u << parsed.bytesPerSectorShift) != size) continue;
            const bool whole =
                ReadVolumeSectors(regionStart, EXFAT_BOOT_REGION_SECTORS, region.data()) == 0;
            usable.push_back(
                {regionStart, parsed, whole && ExfatBootChecksumMatches(region.data(), size)});
        }
    }
    bytesPerSector = 0;
    if (usable.empty()) (anyRead ? bootSectorInvalid : bootSectorFailed) = 1;
    std::stable_partition(usable.begin(), usable.end(),
                          [](const BootRegion& r) { return r.checksumOk; });
    return usable;
}

void ExfatVolume::UseBootRegion(const BootRegion& region) {
    boot = region.boot;
    bootRegionSector = region.sector;
    bootChecksumFailed = region.checksumOk ? 0 : 1;
    bytesPerSector = 1u << boot.bytesPerSectorShift;
    sectorsPerCluster = 1u << boot.sectorsPerClusterShift;
    bytesPerCluster = bytesPerSector * sectorsPerCluster;
    totalSectors = boot.volumeLength;
    fatCount = boot.fatCount;
    activeFat = fatCount == 2 && (boot.volumeFlags & EXFAT_ACTIVE_FAT_FLAG) ? 1 : 0;
    activeFatStart = boot.fatOffset + activeFat * boot.fatLength;
    firstDataSector = boot.clusterHeapOffset;
    clusterCount = boot.clusterCount;
    clusterLimit =
        static_cast<uint32_t>(std::min<uint64_t>(uint64_t{clusterCount} + 2, UINT32_MAX));
    rootCluster = boot.rootCluster;
}

int ExfatVolume::IsSameDisk() {
    std::vector<uint8_t> sector(kMaxSectorBytes, 0);
    if (bytesPerSector == 0) return 0;
    if (ReadVolumeSectors(bootRegionSector, 1, sector.data()) != 0)
        return SameDiskAfterFailedRead(errno);
    ExfatBootSector now;
    if (ParseExfatBootSector(sector.data(), now) != EXFAT_BOOT_OK) return 0;
    return now.volumeLength == boot.volumeLength && now.serialNumber == boot.serialNumber ? 1 : 0;
}

std::unique_ptr<ScanState> Scan(ExfatVolume& volume, const ScanRequest& request,
                                const Seams& seams) {
    return RunScan(volume, request, seams);
}
