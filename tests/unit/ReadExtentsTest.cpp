#include <gtest/gtest.h>

#include <map>
#include <sstream>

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
    EXPECT_EQ(extents.Ranges(), (std::map<uint64_t, uint64_t>{{0, 1536}, {4096, 5120}}));
}

TEST(DomainMapfile, MarksTheRangesFinishedAndTheGapsUntried) {
    ReadExtents extents;
    extents.Add(0, 0x200);
    extents.Add(0x1000, 0x800);
    std::ostringstream out;
    WriteDomainMapfile(out, extents);
    const std::string text = out.str();
    EXPECT_NE(text.find("0x00000000     +               1\n"), std::string::npos);
    EXPECT_NE(text.find("0x00000000  0x00000200  +\n"
                        "0x00000200  0x00000E00  ?\n"
                        "0x00001000  0x00000800  +\n"),
              std::string::npos)
        << text;
}

}  // namespace
