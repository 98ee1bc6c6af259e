#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fat/Fat32Volume.h"
#include "fixtures/BoundDevice.h"
#include "fixtures/FatImageBuilder.h"
#include "volume/DiskLayout.h"
#include "volume/LittleEndian.h"

namespace {

// 512-byte sectors, one per cluster: the FAT spans several sectors and many bitmap words.
FatImageBuilder Fat32WithHoles(uint16_t extendedFlags = 0) {
    FatImageOptions options;
    options.fatType = FatType::Fat32;
    options.totalSectors = 4000;
    options.sectorsPerCluster = 1;
    options.extendedFlags = extendedFlags;
    FatImageBuilder builder(options);
    for (int i = 0; i < 40; ++i) {
        builder.AddFile("/F" + std::to_string(i) + ".BIN", PatternBytes(512 * (i % 7 + 1)));
    }
    for (int i = 0; i < 40; i += 3) builder.DeleteFile("/F" + std::to_string(i) + ".BIN");
    return builder;
}

struct Fat32OnDisk {
    explicit Fat32OnDisk(const std::vector<uint8_t>& image) : bound(image, 'E') {
        volume =
            std::make_unique<Fat32Volume>(Fat32Volume::Unopened{}, bound.letter, &bound.device);
        parsed = volume->ParseBootSector(image.data());
    }
    BoundDevice bound;
    std::unique_ptr<Fat32Volume> volume;
    int parsed = -1;
};

// The bitmap answers what a lookup of each entry answers, in the copy the volume reads: the
// first with mirroring, the active one without; top bits of an entry do not count.
TEST(FreeClusterBitmap, AgreesWithEveryLookup) {
    for (const uint16_t flags : {uint16_t{0}, uint16_t{0x81}}) {
        FatImageBuilder builder = Fat32WithHoles(flags);
        builder.SetFatEntry(700, 0x10000000, 1);  // free in the second copy only
        builder.SetFatEntry(701, 0x12345678, 0);
        Fat32OnDisk bitmap(builder.Image());
        Fat32OnDisk lookups(builder.Image());
        ASSERT_EQ(bitmap.parsed, 0);
        Fat32Volume& v = *bitmap.volume;
        ASSERT_NE(v.FreeBitmap(), nullptr);
        EXPECT_EQ(v.FreeBitmap()->Size(), v.clusterLimit);
        for (uint32_t c = 0; c < v.clusterLimit + 5; ++c) {
            EXPECT_EQ(v.IsFreeCluster(c), lookups.volume->FatEntry(c) == 0) << c << " " << flags;
        }
        EXPECT_EQ(v.fatReadErrors, 0);
    }
}

TEST(FreeClusterBitmap, FindsRunsAcrossWordsAndAtTheEnd) {
    FatImageBuilder builder = Fat32WithHoles();
    Fat32OnDisk t(builder.Image());
    ASSERT_EQ(t.parsed, 0);
    const FreeClusterBitmap* bitmap = t.volume->FreeBitmap();
    ASSERT_NE(bitmap, nullptr);
    // Every run found is free throughout and bounded by used clusters (or the end).
    std::vector<bool> seen(bitmap->Size(), false);
    for (FreeClusterRun run = bitmap->NextFreeRun(0); run.count > 0;
         run = bitmap->NextFreeRun(run.start + run.count)) {
        ASSERT_LE(uint64_t{run.start} + run.count, bitmap->Size());
        if (run.start > 0) {
            EXPECT_FALSE(bitmap->IsFree(run.start - 1));
        }
        for (uint32_t c = run.start; c < run.start + run.count; ++c) seen[c] = true;
        if (run.start + run.count < bitmap->Size()) {
            EXPECT_FALSE(bitmap->IsFree(run.start + run.count));
        }
    }
    for (uint32_t c = 0; c < bitmap->Size(); ++c) EXPECT_EQ(seen[c], bitmap->IsFree(c)) << c;
    EXPECT_TRUE(seen.back());  // the volume's tail is free
    const FreeClusterRun capped = bitmap->NextFreeRun(bitmap->Size() - 100, 30);
    EXPECT_EQ(capped.start, bitmap->Size() - 100);
    EXPECT_EQ(capped.count, 30u);
    EXPECT_EQ(bitmap->NextFreeRun(bitmap->Size()).count, 0u);
}

// A FAT that cannot be read whole gives no bitmap: the lookups read sector by sector and
// count their failures as they always did.
TEST(FreeClusterBitmap, UnreadableFatFallsBackToLookups) {
    FatImageBuilder builder = Fat32WithHoles();
    const FatGeometry& g = builder.Geometry();
    const auto& image = builder.Image();
    const std::vector<uint8_t> cut(image.begin(),
                                   image.begin() + builder.SectorOffset(g.reservedSectors + 1));
    Fat32OnDisk t(cut);
    ASSERT_EQ(t.parsed, 0);
    Fat32Volume& v = *t.volume;
    EXPECT_EQ(v.FreeBitmap(), nullptr);
    EXPECT_EQ(v.fatReadErrors, 0);
    EXPECT_FALSE(v.IsFreeCluster(2));   // sector 0: the root's end mark
    EXPECT_TRUE(v.IsFreeCluster(200));  // sector 1 cannot be read: counted, answered 0
    EXPECT_EQ(v.fatReadErrors, 1);
}

// Another medium in the drive (its boot sector differs): the bitmap of the old one is not
// used again once the boot sector was read.
TEST(FreeClusterBitmap, IsBuiltAgainForAnotherMedium) {
    FatImageBuilder builder = Fat32WithHoles();
    Fat32OnDisk t(builder.Image());
    ASSERT_EQ(t.parsed, 0);
    Fat32Volume& v = *t.volume;
    const uint32_t freed = builder.StartCluster("/F1.BIN");
    ASSERT_FALSE(v.IsFreeCluster(freed));
    builder.DeleteFile("/F1.BIN");
    builder.Image()[0x43] ^= 0xFF;  // the new medium's volume serial number (FAT32: 0x43)
    std::ofstream(t.bound.drive.imagePath, std::ios::binary)
        .write(reinterpret_cast<const char*>(builder.Image().data()),
               static_cast<std::streamsize>(builder.Image().size()));
    EXPECT_FALSE(v.IsFreeCluster(freed));  // nothing told the volume yet
    EXPECT_EQ(v.IsSameDisk(), 1);          // same size; the boot sector read notices the change
    EXPECT_TRUE(v.IsFreeCluster(freed));
}

}  // namespace
