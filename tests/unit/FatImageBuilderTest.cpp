#include "fixtures/FatImageBuilder.h"

#include <gtest/gtest.h>

#include "volume/DiskLayout.h"
#include "volume/LittleEndian.h"

namespace {

TEST(FatImageBuilder, DefaultFat16Geometry) {
    FatImageBuilder b(FatType::Fat16);
    const FatGeometry& g = b.Geometry();
    EXPECT_EQ(b.Image().size(), 16u << 20);
    EXPECT_EQ(g.bytesPerCluster, 2048u);
    EXPECT_GE(g.sectorsPerFat * 512 / 2, g.clusterLimit);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b.Image()[BPB_FILE_SYSTEM_TYPE]), 8),
              "FAT16   ");
}

}  // namespace
