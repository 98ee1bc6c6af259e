// A listing reads of the FAT only what its questions fall in: on a large, nearly empty FAT32
// card, a few files cost a few pieces of a FAT many megabytes long.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/MtoolsImage.h"
#include "fixtures/ProcessReads.h"
#include "fixtures/ScannedDrive.h"
#include "fixtures/TempDir.h"
#include "scan/EntryChecks.h"

namespace {

TEST(LazyFatRead, AListingOfAFewFilesReadsAFewPiecesOfALargeFat) {
    TempDir dir;
    // 32 GiB with 4 KiB clusters: a FAT of 32 MiB.
    MtoolsImage image =
        MtoolsImage::MakeFatImage(dir / "big.img", FatType::Fat32, 32 * 1024, {"-s", "8"});
    image.Mmd("/DCIM");
    // Notes of text: a file of one byte value throughout would be rated lost.
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> note(20000);
        for (size_t k = 0; k < note.size(); ++k) note[k] = static_cast<uint8_t>('a' + (k + i) % 26);
        image.McopyBytes(note, "/DCIM/NOTE" + std::to_string(i) + ".TXT");
    }
    image.Mdel("/DCIM/NOTE1.TXT");
    ScannedDrive d;
    d.BindFile(image.Path());
    const uint64_t before = BytesReadSoFar();
    d.Rescan();
    const uint64_t read = BytesReadSoFar() - before;
    // Its first letter comes back from the names beside it.
    const int found = d.Find("NOTE1.TXT");
    ASSERT_GE(found, 0) << testing::PrintToString(d.Outline());
    EXPECT_EQ(d.Entries()[found].rating, RATING_GOOD);
    EXPECT_LT(read, 2u << 20) << "bytes read by the scan";
}

}  // namespace
