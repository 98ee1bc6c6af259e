/*
 * Writes small ddrescue map files to a temporary folder, loads them into a RescueMap and asks
 * which byte ranges were rescued. Rescued answers for a range as a whole, while UnrescuedBytes
 * counts the part of it outside the + areas. Texts that are not maps must fail to load and give an
 * error.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "fixtures/TempDir.h"
#include "volume/RescueMap.h"

namespace {

// A map as ddrescue 1.27 writes it: comments, the status line, then the areas in hex.
constexpr const char* kMap =
    "# Mapfile. Created by GNU ddrescue version 1.27\n"
    "# current_pos  current_status  current_pass\n"
    "0x00010000     +               1\n"
    "#      pos        size  status\n"
    "0x00000000  0x00001000  +\n"
    "0x00001000  0x00000200  -\n"
    "0x00001200  0x00000E00  +\n"
    "0x00002000  0x00001000  /\n"
    "0x00003000  0x00001000  *\n"
    "0x00004000  0x0000C000  +\n";

RescueMap Loaded(const std::string& text) {
    TempDir dir;
    const std::string path = dir / "card.map";
    // The stream is a temporary, closed at the end of this statement, so the text is on file
    // before Load reads it.
    std::ofstream(path) << text;
    RescueMap map;
    std::string error;
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(map.Load(path, error)) << error;
    return map;
}

struct RangeCase {
    const char* name;
    uint64_t offset;
    uint64_t size;
    bool rescued;
    uint64_t unrescued;  // bytes of the range outside the rescued areas
};

class RescueMapRanges : public testing::TestWithParam<RangeCase> {};

TEST_P(RescueMapRanges, OnlyBytesInRescuedAreasCount) {
    const RescueMap map = Loaded(kMap);
    EXPECT_EQ(map.Rescued(GetParam().offset, GetParam().size), GetParam().rescued);
    EXPECT_EQ(map.UnrescuedBytes(GetParam().offset, GetParam().size), GetParam().unrescued);
}

// Only + areas count as rescued. The range 0xE00 to 0x1200 has 0x200 bytes in the first area and
// 0x200 in the bad one. The last area ends at 0x10000, so a range up to 0x10200 has 0x200 bytes
// that no area covers, and these count as unrescued.
INSTANTIATE_TEST_SUITE_P(
    Cases, RescueMapRanges,
    testing::Values(RangeCase{"InTheFirstArea", 0, 512, true, 0},
                    RangeCase{"ReachingIntoABadArea", 0xE00, 0x400, false, 0x200},
                    RangeCase{"InABadArea", 0x1000, 512, false, 512},
                    RangeCase{"AcrossTwoRescuedAreas", 0x4000, 0x8000, true, 0},
                    RangeCase{"NotScraped", 0x2000, 512, false, 512},
                    RangeCase{"NotTrimmed", 0x3E00, 512, false, 512},
                    RangeCase{"PastTheLastArea", 0xFE00, 0x400, false, 0x200}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RescueMap, DecimalNumbersToo) {
    // The status line here has no pass number and is still accepted.
    const RescueMap map = Loaded("0 +\n0 4096 +\n4096 512 -\n");
    EXPECT_TRUE(map.Rescued(0, 4096));
    EXPECT_FALSE(map.Rescued(4096, 512));
}

TEST(RescueMap, WhatIsNotAMapIsRefused) {
    TempDir dir;
    // An empty file, an area with an unknown status, and a line that is no area at all.
    for (const char* text : {"", "0x0 +\n0x0 0x200 x\n", "0x0 +\nnot a line\n"}) {
        const std::string path = dir / "card.map";
        std::ofstream(path) << text;
        RescueMap map;
        std::string error;
        EXPECT_FALSE(map.Load(path, error)) << text;
        EXPECT_FALSE(error.empty());
    }
    RescueMap map;
    std::string error;
    EXPECT_FALSE(map.Load(dir / "missing.map", error));
}

}  // namespace
