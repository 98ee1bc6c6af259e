// The geometry a former format wrote its directories under, from where their "." entries lie.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "scan/OldGeometry.h"

namespace {

// Today: cluster 2 at 1 MiB, 4 KiB clusters. Formerly: cluster 2 at 768 KiB, 8 KiB clusters.
const DataAreaGeometry kNow{1 << 20, 4096};
const DataAreaGeometry kOld{768 << 10, 8192};

// Gives the start that a directory in cluster `self` leaves under geometry g: its byte position
// together with the cluster number its "." entry names.
ForeignDirectoryStart At(const DataAreaGeometry& g, uint32_t self) {
    return {g.ByteOf(self), self, 2};
}

struct Case {
    const char* name;
    std::vector<ForeignDirectoryStart> starts;
    std::optional<DataAreaGeometry> expected;
};

TEST(OldGeometry, TheDirectoriesDotEntriesGiveTheGeometryThatWroteThem) {
    // Two starts give a cluster size by division: clusters 300 and 302 lie 16384 bytes apart, so
    // 8192 each. The failing rows break one step of this: 9000 bytes over 3 clusters give 3000, no
    // power of two, and cluster 100 at byte 4096 with 4096-byte clusters would put cluster 2 below
    // byte 0.
    const std::vector<Case> cases = {
        {"three directories agree", {At(kOld, 300), At(kOld, 302), At(kOld, 910)}, kOld},
        {"two are enough", {At(kOld, 40), At(kOld, 41)}, kOld},
        {"one that does not fit among four is outvoted",
         {At(kOld, 300), At(kOld, 302), At(kOld, 305), {kOld.ByteOf(400) + 4096, 401, 2}},
         kOld},
        {"one alone gives no distance", {At(kOld, 300)}, std::nullopt},
        {"two that contradict each other: as many against as for",
         {At(kOld, 300),
          At(kOld, 302),
          {kOld.ByteOf(310) + 512, 311, 2},
          {kOld.ByteOf(500) + 1024, 520, 2}},
         std::nullopt},
        {"no power of two between them",
         {{1 << 20, 10, 2}, {(1 << 20) + 3 * 3000, 13, 2}},
         std::nullopt},
        {"a data area that would begin before the card",
         {{4096, 100, 2}, {8192, 101, 2}},
         std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(InferOldGeometry(c.starts, kNow), c.expected) << c.name;
}

}  // namespace
