/*
 * Hands the entry checks and recovery ratings of both FAT kinds to shared routines, passing the
 * volume itself along. RateRecovery keeps just the rating from the verdict of RateClusters, which
 * also passes the volume's freeRuns.
 */
#include "fat/Fat32Volume.h"
#include "fat/FatVolume.h"
#include "scan/EntryChecksImpl.h"

uint32_t FatVolume::EntryStartCluster(const uint8_t* entry) const {
    return FatEntryStartCluster(entry);
}

uint32_t Fat32Volume::EntryStartCluster(const uint8_t* entry) const {
    return Fat32EntryStartCluster(entry);
}

int FatVolume::CheckEntry(const uint8_t* entry, int skipChainTest) const {
    return CheckEntryOn(*this, entry, skipChainTest);
}

uint8_t FatVolume::RateRecovery(uint32_t startCluster, uint32_t size) const {
    return RateClusters(startCluster, size).rating;
}

RatingVerdict FatVolume::RateClusters(uint32_t startCluster, uint32_t size) const {
    return RateClustersOn(*this, startCluster, size, freeRuns);
}

// Not const, unlike its FatVolume twin: a FAT32 lookup may read a piece of the FAT and keep it.
int Fat32Volume::CheckEntry(const uint8_t* entry, int skipChainTest) {
    return CheckEntryOn(*this, entry, skipChainTest);
}

uint8_t Fat32Volume::RateRecovery(uint32_t startCluster, uint32_t size) {
    return RateClusters(startCluster, size).rating;
}

RatingVerdict Fat32Volume::RateClusters(uint32_t startCluster, uint32_t size) {
    return RateClustersOn(*this, startCluster, size, freeRuns);
}
