/*
 * Checks that byte ranges added as start and length come back as sorted start and end pairs,
 * joined where they touch, and that the map written from them lists the gaps too. Two tests read
 * the ranges back directly; the last hands them to the writer.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "volume/DomainMapfile.h"
#include "volume/ReadExtents.h"

namespace {

TEST(ReadExtents, RangesThatTouchOrOverlapAreOne) {
    ReadExtents extents;
    extents.Add(1024, 512);
    extents.Add(0, 512);
    extents.Add(512, 512);  // joins both
    extents.Add(4096, 1024);
    extents.Add(4608, 100);  // inside
    extents.Add(8192, 0);    // nothing
    EXPECT_EQ(extents.Ranges(), (std::vector<ReadExtents::Range>{{0, 1536}, {4096, 5120}}));
}

// A listing asks for tens of thousands of ranges in no order: they come out sorted and merged
// whatever their number.
TEST(ReadExtents, ManyRangesInAnyOrderComeOutSortedAndMerged) {
    ReadExtents extents;
    for (uint64_t i = 0; i < 20000; ++i) {
        const uint64_t block = (i * 7919) % 20000;  // every block once, out of order
        extents.Add(block * 8192, block % 2 == 0 ? 8192 : 4096);
    }
    extents.Add(20000 * 8192, 512);
    const std::vector<ReadExtents::Range>& ranges = extents.Ranges();
    // An even block fills its 8192 bytes and meets the odd one after it, which stops 4096 short of
    // the next. So 20000 blocks make 10000 ranges, and the one added last stays apart.
    ASSERT_EQ(ranges.size(), 10001u);
    EXPECT_EQ(ranges.front(), (ReadExtents::Range{0, 8192 + 4096}));
    EXPECT_EQ(ranges[1], (ReadExtents::Range{2 * 8192, 3 * 8192 + 4096}));
    EXPECT_EQ(ranges.back(), (ReadExtents::Range{20000 * 8192, 20000 * 8192 + 512}));
}

TEST(DomainMapfile, MarksTheRangesFinishedAndTheGapsUntried) {
    ReadExtents extents;
    extents.Add(0, 0x200);
    extents.Add(0x1000, 0x800);
    std::ostringstream out;
    WriteDomainMapfile(out, extents);
    const std::string text = out.str();
    EXPECT_NE(text.find("0x00000000     +               1\n"), std::string::npos);
    // The gap runs from 0x200 to 0x1000, hence its length 0xE00.
    EXPECT_NE(text.find("0x00000000  0x00000200  +\n"
                        "0x00000200  0x00000E00  ?\n"
                        "0x00001000  0x00000800  +\n"),
              std::string::npos)
        << text;
}

}  // namespace
