#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/UnrescuedMetadata.h"
#include "fixtures/TempDir.h"
#include "volume/ReadExtents.h"
#include "volume/RescueMap.h"

namespace {

// A table whose clusters lie in two runs (by a FAT chain) is one structure to the user: its
// unrescued sectors of both runs make one line, in the order of its clusters.
TEST(UnrescuedMetadata, TheRunsOfOneStructureMakeOneLine) {
    TempDir dir;
    const std::string path = dir / "card.map";
    // Sectors 100 to 103 and 200 not rescued; all else rescued.
    std::ofstream(path) << "0x0 +\n0x0 0xC800 +\n0xC800 0x800 -\n0xD000 0xC000 +\n"
                        << "0x19000 0x200 -\n0x19200 0x100000 +\n";
    RescueMap map;
    std::string error;
    ASSERT_TRUE(map.Load(path, error)) << error;
    ReadExtents asked;
    asked.Add(0, 0x200000);
    const std::vector<MetadataRegion> regions = {
        {"the FAT", 10, 4}, {"the allocation bitmap", 98, 4}, {"the allocation bitmap", 200, 2}};
    EXPECT_EQ(UnrescuedMetadataLines(regions, 512, 0, map, asked),
              std::vector<std::string>{
                  "the allocation bitmap's sectors 100 to 101 and 200 were not rescued"});
}

}  // namespace
