#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "scan/VolumeFields.h"

namespace {

// A volume whose boot sector promises four billion clusters while its FAT holds 100 entries,
// every third of them free. It counts the questions, and stops a count that runs away.
struct PromisingVolume {
    uint32_t clusterLimit = 0xFFFFFFF0;
    uint32_t FatEntryLimit() const { return 100; }
    bool IsFreeCluster(uint32_t cluster) {
        if (++questions > 1000) throw std::runtime_error("counted beyond the FAT");
        return cluster < 100 && cluster % 3 == 0;
    }
    int questions = 0;
};

TEST(InfoFreeClusters, CountsOnlyOverTheEntriesTheFatHolds) {
    PromisingVolume volume;
    EXPECT_EQ(CountFreeClusters(volume), 33u);  // 3, 6, ... 99
    EXPECT_EQ(volume.questions, 98);
}

}  // namespace
