/*
 * Makes a volume with mkfs.fat for each case, copies one 10000-byte file onto it and compares the
 * fields ParseBootSector fills in with the numbers fsstat prints. SetUp builds the image, takes
 * the report, binds the image to a drive letter and reads the front of the image file directly.
 * The test then parses that buffer, but reads the root directory through a RawDiskDevice on the
 * same drive table. FAT32 is checked through Fat32Volume and returns early; FAT12 and FAT16 go
 * through FatVolume, whose LoadFats comes before the file's chain is measured.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "fat/Fat32Volume.h"
#include "fat/FatVolume.h"
#include "fixtures/CaseName.h"
#include "fixtures/FatImageBuilder.h"
#include "fixtures/MtoolsImage.h"
#include "fixtures/ScannedDrive.h"
#include "volume/DiskLayout.h"
#include "volume/LittleEndian.h"
#include "volume/RawDisk.h"

namespace {

// Geometry and FAT of volumes made by mkfs.fat and filled by mtools, checked against what The
// Sleuth Kit's fsstat reports for the same image.

struct RealVolumeCase {
    const char* name;
    FatType type;
    unsigned sizeMiB;
    // Passed on to mkfs.fat: "-S" sets the bytes per sector and "-s" the sectors per cluster, so
    // "-S 4096 -s 1" gives clusters of 4096 bytes.
    std::vector<std::string> mkfsArgs;
    char letter;
    bool blankTypeString = false;  // FAT12: leave the floppy test to decide
};

// The first number, or the first of a "a - b" range, that follows `label` in fsstat's report.
uint32_t FsstatNumber(const std::string& report, const std::string& label, bool rangeEnd = false) {
    // The label goes into the pattern as it is, so a caller must escape characters such as the
    // stars of "* FAT 0". For "Total Range: 0 - 4095", group 1 holds 0 and group 2 holds 4095.
    const std::regex pattern(label + R"(:\s*(\d+)(?:\s*-\s*(\d+))?)");
    std::smatch match;
    if (!std::regex_search(report, match, pattern)) {
        ADD_FAILURE() << "fsstat shows no " << label << "\n" << report;
        return 0;
    }
    // Asking for the range end needs a line that has one: otherwise group 2 is empty and
    // std::stoul throws.
    return static_cast<uint32_t>(std::stoul(match[rangeEnd ? 2 : 1].str()));
}

// The buffer starts zeroed and the read is not checked, so a file shorter than `bytes` leaves
// zeros at the end.
std::vector<uint8_t> ReadFront(const std::string& path, size_t bytes) {
    std::vector<uint8_t> data(bytes, 0);
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(bytes));
    return data;
}

void BlankTypeString(const std::string& path) {
    // Opened for reading and writing together, which keeps the rest of the image; writing alone
    // would truncate it.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(BPB_FILE_SYSTEM_TYPE);
    file.write("        ", 8);
}

// The start cluster of the short entry `name11` in the first sector of the root directory.
uint32_t StartClusterIn(const std::vector<uint8_t>& rootSector, const char* name11) {
    // Names are compared as stored on disk: eight characters and three of extension, padded with
    // spaces and without a dot.
    for (size_t at = 0; at + DIR_ENTRY_SIZE <= rootSector.size(); at += DIR_ENTRY_SIZE) {
        const uint8_t* entry = rootSector.data() + at;
        if (std::memcmp(entry + DIR_NAME, name11, 11) != 0) continue;
        // The cluster number is stored in two halves: high 1 and low 2 give 65538.
        return uint32_t{ReadLe16(entry + DIR_CLUSTER_HIGH)} << 16 |
               ReadLe16(entry + DIR_CLUSTER_LOW);
    }
    ADD_FAILURE() << "no entry " << name11 << " in the root directory";
    return 0;
}

constexpr uint32_t kFileSize = 10000;

class RealVolumeGeometry : public testing::TestWithParam<RealVolumeCase> {
  protected:
    void SetUp() override {
        const RealVolumeCase& c = GetParam();
        path_ = dir_ / "volume.img";
        MtoolsImage image = MtoolsImage::MakeFatImage(path_, c.type, c.sizeMiB, c.mkfsArgs);
        image.McopyBytes(PatternBytes(kFileSize), "/DATA.BIN");
        // The report is taken before the type string is blanked, so fsstat sees the volume as
        // mkfs.fat made it.
        report_ = RunToolOrFail({"fsstat", path_});
        if (c.blankTypeString) BlankTypeString(path_);
        std::string error;
        const std::vector<char> letters = drive_.doc.driveTable.BindSource(path_, c.letter, error);
        ASSERT_FALSE(letters.empty()) << error;
        ASSERT_EQ(letters.front(), c.letter);
        // Read after the blanking, so the parser gets the changed boot sector.
        sector0_ = ReadFront(path_, BOOT_SECTOR_BUFFER_SIZE);
    }

    uint32_t Clusters(uint32_t bytesPerCluster) const {
        // Rounds up, as a partly filled last cluster is still allocated: with 4096-byte clusters,
        // 14095 / 4096 gives 3.
        return (kFileSize + bytesPerCluster - 1) / bytesPerCluster;
    }

    TempDir dir_;
    std::string path_;
    std::string report_;
    ScannedDrive drive_;
    std::vector<uint8_t> sector0_;
};

TEST_P(RealVolumeGeometry, AgreesWithThePeerTool) {
    RawDiskDevice device(drive_.doc.driveTable);
    const RealVolumeCase& c = GetParam();
    // fsstat's range includes its last sector, so a range ending at 4095 means 4096 sectors.
    const uint32_t totalSectors = FsstatNumber(report_, "Total Range", true) + 1;
    const uint32_t lastCluster = FsstatNumber(report_, "Total Cluster Range", true);
    const uint32_t fat0Start = FsstatNumber(report_, R"(\* FAT 0)");
    const uint32_t fat0End = FsstatNumber(report_, R"(\* FAT 0)", true);
    const uint32_t clusterArea = FsstatNumber(report_, "Cluster Area");
    const uint32_t rootStart = FsstatNumber(report_, "Root Directory");

    if (c.type == FatType::Fat32) {
        Fat32Volume volume(Fat32Volume::Unopened{}, c.letter, &device);
        ASSERT_EQ(volume.ParseBootSector(sector0_.data()), 0);
        EXPECT_EQ(volume.bytesPerSector, FsstatNumber(report_, "Sector Size"));
        EXPECT_EQ(volume.bytesPerCluster, FsstatNumber(report_, "Cluster Size"));
        EXPECT_EQ(volume.totalSectors, totalSectors);
        EXPECT_EQ(volume.firstFatSector, fat0Start);
        EXPECT_EQ(volume.sectorsPerFat, fat0End - fat0Start + 1);
        EXPECT_EQ(volume.firstDataSector, clusterArea);
        // clusterLimit is one past the last valid cluster number.
        EXPECT_EQ(volume.clusterLimit, lastCluster + 1);
        EXPECT_EQ(volume.rootDirSector, FsstatNumber(report_, R"(\*\*\* Root Directory)"));
        std::vector<uint8_t> root(volume.bytesPerSector);
        ASSERT_EQ(device.Read(volume.driveLetter, volume.rootDirSector, 1, root.data()), 0);
        EXPECT_EQ(volume.ChainLength(StartClusterIn(root, "DATA    BIN")),
                  Clusters(volume.bytesPerCluster));
        // Checked after the chain was followed, so that read errors counted on the way show up
        // here.
        EXPECT_EQ(volume.fatReadErrors, 0);
        return;
    }

    FatVolume volume(FatVolume::Unopened{}, c.letter, &device);
    ASSERT_EQ(volume.ParseBootSector(sector0_.data()), 0);
    EXPECT_EQ(volume.isFat12, c.type == FatType::Fat12 ? 1 : 0);
    EXPECT_EQ(volume.isFat16, c.type == FatType::Fat16 ? 1 : 0);
    EXPECT_EQ(volume.bytesPerSector, FsstatNumber(report_, "Sector Size"));
    EXPECT_EQ(volume.bytesPerCluster, FsstatNumber(report_, "Cluster Size"));
    EXPECT_EQ(volume.totalSectors, totalSectors);
    EXPECT_EQ(volume.firstFatSector, fat0Start);
    EXPECT_EQ(volume.sectorsPerFat, fat0End - fat0Start + 1);
    EXPECT_EQ(volume.secondFatSector, FsstatNumber(report_, R"(\* FAT 1)"));
    EXPECT_EQ(volume.rootDirStart, rootStart);
    EXPECT_EQ(volume.firstDataSector, clusterArea);
    EXPECT_EQ(volume.clusterLimit, lastCluster + 1);

    ASSERT_EQ(volume.LoadFats(), 0);
    EXPECT_EQ(volume.fatCopiesDiffer, 0);
    std::vector<uint8_t> root(volume.bytesPerSector);
    ASSERT_EQ(device.Read(volume.driveLetter, volume.rootDirStart, 1, root.data()), 0);
    const uint32_t start = StartClusterIn(root, "DATA    BIN");
    EXPECT_EQ(volume.ChainLength(start), Clusters(volume.bytesPerCluster));
    EXPECT_EQ(volume.IsFreeStart(start, kFileSize), 0);
    // The last cluster of the volume, which the single small file is not expected to reach; the
    // file's own start cluster above must count as taken.
    EXPECT_EQ(volume.IsFreeStart(volume.clusterLimit - 1, kFileSize), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, RealVolumeGeometry,
    testing::Values(
        RealVolumeCase{"Fat12Floppy", FatType::Fat12, 2, {}, 'A'},
        RealVolumeCase{"Fat12UnnamedFloppy", FatType::Fat12, 2, {}, 'A', true},
        RealVolumeCase{"Fat16", FatType::Fat16, 16, {}, 'C'},
        RealVolumeCase{"Fat16Sectors4096", FatType::Fat16, 32, {"-S", "4096", "-s", "1"}, 'C'},
        RealVolumeCase{"Fat32", FatType::Fat32, 40, {"-s", "1"}, 'E'},
        RealVolumeCase{"Fat32Sectors2048", FatType::Fat32, 140, {"-S", "2048", "-s", "1"}, 'E'}),
    CaseName());

}  // namespace
