#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "fixtures/ScannedDrive.h"
#include "fixtures/TempDir.h"
#include "recover/RecoverResult.h"
#include "volume/DiskLayout.h"
#include "volume/Fat32Volume.h"
#include "volume/FatVolume.h"
#include "volume/LittleEndian.h"

// Damaged volumes that once made the scan or the recovery hang, crash or read outside a
// buffer, one test per fault.

namespace {

FatImageOptions SmallClusters(FatType type) {
    FatImageOptions o;
    o.fatType = type;
    o.sectorsPerCluster = 1;
    return o;
}

int CountNamed(const ScannedDrive& d, const std::string& name) {
    int count = 0;
    for (int i = 0; i < d.Entries().GetSize(); ++i)
        if (name == d.Entries()[i].name) ++count;
    return count;
}

// A second live entry in `parent` for the directory `child`: the two share its clusters.
void AddTwinEntry(FatImageBuilder& b, const std::string& parent, const std::string& child) {
    const std::string twin = (parent == "/" ? "" : parent) + "/TWIN";
    b.AddFile(twin, std::vector<uint8_t>{}, {.longName = LongNameMode::Never});
    std::span<uint8_t, 32> entry = b.Entry(twin);
    std::copy_n(b.Entry(child).begin(), 32, entry.begin());
    std::memcpy(entry.data(), "TWIN       ", 11);
}

// The entries that a FAT holds beyond the volume's last cluster, marked bad in every copy.
void MarkFatTailBad(FatImageBuilder& b) {
    const FatGeometry& g = b.Geometry();
    const bool fat32 = g.fatType == FatType::Fat32;
    const uint32_t entryBytes = fat32 ? 4 : 2;
    for (uint32_t copy = 0; copy < g.fatCount; ++copy) {
        uint8_t* fat =
            b.Image().data() + b.SectorOffset(g.reservedSectors + copy * g.sectorsPerFat);
        for (uint32_t c = g.clusterLimit; c < g.fatBytes / entryBytes; ++c) {
            if (fat32)
                WriteLe32(fat + 4 * c, 0x0FFFFFF7);
            else
                WriteLe16(fat + 2 * c, 0xFFF7);
        }
    }
}

}  // namespace

// Every level of the tree holds two entries for the same child directory: walking each of
// them took 2^depth walk calls.
TEST(DamagedImage, CrossLinkedDirectoriesAreWalkedOnce) {
    for (FatType type : {FatType::Fat16, FatType::Fat32}) {
        FatImageBuilder b(SmallClusters(type));
        std::string parent = "/";
        for (int level = 1; level <= 14; ++level) {
            const std::string child = (parent == "/" ? "" : parent) + "/L" + std::to_string(level);
            b.AddDirectory(child);
            AddTwinEntry(b, parent, child);
            parent = child;
        }
        b.AddFile(parent + "/Lost notes.txt", PatternBytes(700));
        b.DeleteFile(parent + "/Lost notes.txt");
        ScannedDrive d;
        d.Scan(b);
        EXPECT_EQ(CountNamed(d, "Lost notes.txt"), 1) << static_cast<int>(type);
    }
}

// Directories nested far deeper than any path can reach, each cluster holding the next one:
// every level cost a stack frame of the walk and a look at every ancestor's chain, so the walk
// ran out of stack.
TEST(DamagedImage, DirectoriesNestedBeyondThePathLimitEndTheWalk) {
    constexpr uint32_t kLevels = 60000;
    FatImageOptions o = SmallClusters(FatType::Fat16);
    o.totalSectors = kLevels + 1000;
    FatImageBuilder b(o);
    const auto directoryAt = [&b](uint32_t cluster) {
        return b.MakeShortEntry("D          ", ATTR_DIRECTORY, cluster, 0);
    };
    b.WriteRawEntry("/", 0, directoryAt(2));
    for (uint32_t c = 2; c < 2 + kLevels; ++c) {
        b.WriteClusterData(c, directoryAt(c + 1));
        b.SetFatEntry(c, b.EndOfChainMark());
    }
    const uint32_t bottom = 2 + kLevels;
    b.WriteClusterData(bottom, b.MakeShortEntry("\xE5"
                                                "EEP    TXT",
                                                0x20, bottom + 1, 100));
    b.SetFatEntry(bottom, b.EndOfChainMark());
    ScannedDrive d;
    d.Scan(b);
    EXPECT_EQ(d.Find("?EEP.TXT"), -1);
    EXPECT_EQ(d.Entries().GetSize(), 3);  // the drive and the end records: nothing to list
}

// A 32-bit total sector count far beyond the FAT: the recovery stepped over every sector the
// boot sector promised, one cluster at a time, looking for a free one.
TEST(DamagedImage, RecoveryStopsWhereTheFatEndsOnAHugeTotalSectorCount) {
    for (FatType type : {FatType::Fat16, FatType::Fat32}) {
        FatImageOptions o = SmallClusters(type);
        o.totalSectors = 4096;
        FatImageBuilder b(o);
        const uint32_t start = b.AddFile("/Big.bin", PatternBytes(3000), {.sizeField = 50000000});
        b.DeleteFile("/Big.bin");
        MarkFatTailBad(b);
        WriteLe16(b.Image().data() + BPB_TOTAL_SECTORS_16, 0);
        WriteLe32(b.Image().data() + BPB_TOTAL_SECTORS_32, 0xFFFFFF00);
        ScannedDrive d;
        d.Scan(b);
        const int index = d.Find("Big.bin");
        ASSERT_GE(index, 0);
        ASSERT_EQ(d.Entries()[index].startCluster, start);
        TempDir out;
        d.doc.m_strDestination = out.path().string();
        const int result = d.doc.m_nFatType == 32 ? d.doc.m_pFat32Volume->RecoverEntry(index)
                                                  : d.doc.m_pFatVolume->RecoverEntry(index);
        EXPECT_EQ(result, RECOVER_INCOMPLETE) << static_cast<int>(type);
    }
}
