/*
 * Builds disk images from real mkfs.fat volumes and checks which drive letters a DriveTable gives
 * them and what a RawDiskDevice reads through those letters. The partitioned cases share one
 * order: create the image, format volumes at sector offsets, write the table bytes in front, then
 * bind. Files are copied in only after their volume is formatted. The unpartitioned cases let
 * mkfs.fat create the whole image itself. Each volume gets its own ID, so a boot sector read
 * through a letter proves which volume that letter reaches.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "fixtures/PartitionTableBytes.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolProcess.h"
#include "volume/DiskLayout.h"
#include "volume/DriveTable.h"
#include "volume/LittleEndian.h"
#include "volume/RawDisk.h"

namespace {

constexpr uint64_t kMiB = 1024 * 1024;
// Byte offset of the 32-bit volume ID in a FAT12 or FAT16 boot sector. FAT32 puts more fields in
// front of it, so its ID lies further in and needs the second constant.
constexpr size_t BPB_VOLUME_ID_16 = 0x27;
constexpr size_t BPB_VOLUME_ID_32 = 0x43;

// A disk image made of real mkfs.fat volumes placed at sector offsets, with a table written
// by hand in front of them.
class DiskImage {
  public:
    DiskImage(std::string path, uint64_t bytes) : path_(std::move(path)) {
        // The temporary stream creates the file and closes it at the end of the statement;
        // resizing then extends it with zeros, so space that is never formatted reads as empty.
        std::ofstream(path_, std::ios::binary);
        std::filesystem::resize_file(path_, bytes);
    }

    // mkfs.fat -F <fat> --offset <lba> -i <volumeId> image <KiB>
    void Format(int fat, uint32_t lba, uint32_t kib, const std::string& volumeId) const {
        // The offset counts 512-byte sectors but the size counts KiB: 16384 here fills a table
        // entry of 32768 sectors. The ID is passed as hex digits without a prefix.
        RunToolOrFail({"mkfs.fat", "-F", std::to_string(fat), "--offset", std::to_string(lba), "-i",
                       volumeId, path_, std::to_string(kib)});
    }

    void WriteAt(uint64_t offset, const std::vector<uint8_t>& bytes) const {
        // Opening for both input and output keeps the existing contents. Output alone would
        // truncate the image and lose the volumes formatted before the table is written.
        std::fstream out(path_, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(offset));
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    // The partition at `lba` through mtools' offset syntax.
    std::string At(uint32_t lba) const {
        // Widened before multiplying, since a 32-bit product would wrap from LBA 8388608 (4 GiB)
        // on. LBA 2048 gives "@@1048576".
        return path_ + "@@" + std::to_string(uint64_t{lba} * 512);
    }

    void Copy(const std::string& hostFile, uint32_t lba, const std::string& name) const {
        RunToolOrFail({"mcopy", "-i", At(lba), hostFile, "::" + name});
    }

    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

std::string WriteHostFile(const TempDir& dir, const std::string& name, const std::string& text) {
    const std::string path = dir / name;
    // The stream is a temporary, so the text is flushed and the file closed before mcopy opens it.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Reads one sector of whatever size the drive has, so the buffer must also hold a 4096-byte one. A
// failed read is recorded as a test failure, and the buffer is still returned.
std::vector<uint8_t> BootSector(RawDiskDevice& device, char letter) {
    std::vector<uint8_t> boot(BOOT_SECTOR_BUFFER_SIZE);
    EXPECT_EQ(device.Read(letter, 0, 1, boot.data()), 0) << letter;
    return boot;
}

// Whether `text` occurs in the volume of `letter`, read whole through the sector cache.
bool VolumeHolds(RawDiskDevice& device, char letter, uint64_t volumeBytes,
                 const std::string& text) {
    // Reads go in blocks of 64 KiB, so volumeBytes should be a multiple of that: 16 MiB takes 256
    // reads. Each block is searched alone; a short text at the start of a file begins on a sector
    // boundary and is never split between two blocks.
    constexpr uint16_t kSectorsPerRead = 128;
    std::vector<uint8_t> buffer(kSectorsPerRead * 512);
    for (uint64_t sector = 0; sector < volumeBytes / 512; sector += kSectorsPerRead) {
        if (device.Read(letter, sector, kSectorsPerRead, buffer.data()) != 0) {
            // Recorded as a failure because the false that follows would otherwise satisfy a
            // caller that expects the text to be absent.
            ADD_FAILURE() << "read failed at sector " << sector;
            return false;
        }
        if (std::search(buffer.begin(), buffer.end(), text.begin(), text.end()) != buffer.end()) {
            return true;
        }
    }
    return false;
}

TEST(PartitionImage, MbrWithThreeFatPartitionsGivesThreeDrivesWhateverTheirTypes) {
    TempDir dir;
    const DiskImage disk(dir / "mbr.img", 64 * kMiB);
    // The three volumes lie back to back: 2048 + 32768 sectors ends at 34816, and 34816 + 8192
    // ends at 43008. The last one ends at 124928, inside the 131072 sectors of the image.
    disk.Format(16, 2048, 16384, "1111AAAA");   // 16 MiB at LBA 2048
    disk.Format(12, 34816, 4096, "3333CCCC");   // FAT inside a partition typed Linux
    disk.Format(32, 43008, 40960, "2222BBBB");  // 40 MiB at LBA 43008
    std::vector<uint8_t> mbr;
    WriteMbrEntry(mbr, 0, 0, MBR_TYPE_FAT16, 2048, 32768, 0x80);
    WriteMbrEntry(mbr, 0, 1, MBR_TYPE_LINUX, 34816, 8192);
    WriteMbrEntry(mbr, 0, 2, MBR_TYPE_FAT32_LBA, 43008, 81920);
    disk.WriteAt(0, mbr);
    disk.Copy(WriteHostFile(dir, "one.txt", "payload of partition one"), 2048, "ONE.TXT");
    disk.Copy(WriteHostFile(dir, "three.txt", "payload of partition three"), 43008, "THREE.TXT");
    // The peers see the table and the volumes where they were put.
    const std::string mmls = RunToolOrFail({"mmls", disk.Path()});
    EXPECT_NE(mmls.find("0000002048"), std::string::npos) << mmls;
    EXPECT_NE(mmls.find("0000043008"), std::string::npos) << mmls;
    EXPECT_NE(RunToolOrFail({"mdir", "-i", disk.At(43008), "::"}).find("THREE"), std::string::npos);

    DriveTable table;
    std::string error;
    // Letter 0 asks for no particular letter, so hard disk volumes start at C. The letters come
    // back in the order the partitions were bound, which differs from their order in the table.
    ASSERT_EQ(table.BindSource(disk.Path(), 0, error), (std::vector<char>{'C', 'D', 'E'})) << error;
    EXPECT_EQ(table.Find('C')->partition, 1);
    EXPECT_EQ(table.Find('C')->offset, 2048u * 512);
    EXPECT_EQ(table.Find('C')->length, 32768u * 512);
    // FAT in a partition typed Linux: the content is the truth, not the type byte, which only
    // puts it after the partitions typed FAT.
    EXPECT_EQ(table.Find('D')->partition, 3);
    EXPECT_EQ(table.Find('D')->offset, 43008u * 512);
    EXPECT_EQ(table.Find('E')->partition, 2);
    EXPECT_EQ(table.Find('E')->offset, 34816u * 512);
    EXPECT_EQ(table.Find('F'), nullptr);
    EXPECT_EQ(table.GetFileSystemName('C'), "FAT");
    EXPECT_EQ(table.GetFileSystemName('E'), "FAT");
    EXPECT_EQ(table.GetFileSystemName('D'), "FAT");
    EXPECT_EQ(table.GetDriveType('D'), DRIVE_FIXED);

    RawDiskDevice device(table);
    EXPECT_EQ(device.QueryFat('C'), FAT_QUERY_FAT16);
    EXPECT_EQ(device.QueryFat('D'), FAT_QUERY_FAT32);
    // FAT12 and FAT16 share the ID offset, so C and E are read at 0x27 and only D at 0x43.
    EXPECT_EQ(ReadLe32(BootSector(device, 'C').data() + BPB_VOLUME_ID_16), 0x1111AAAAu);
    EXPECT_EQ(ReadLe32(BootSector(device, 'E').data() + BPB_VOLUME_ID_16), 0x3333CCCCu);
    EXPECT_EQ(ReadLe32(BootSector(device, 'D').data() + BPB_VOLUME_ID_32), 0x2222BBBBu);
    EXPECT_EQ(device.Lock('C'), 0);
    device.Unlock('C');
    EXPECT_TRUE(VolumeHolds(device, 'C', 16 * kMiB, "payload of partition one"));
    EXPECT_FALSE(VolumeHolds(device, 'C', 16 * kMiB, "payload of partition three"));
    // Reads stop at the partition's end, not at the image's.
    std::vector<uint8_t> buffer(512);
    EXPECT_EQ(device.Read('C', 32767, 1, buffer.data()), 0);
    // Sector 32768 of this drive would be LBA 34816, the first sector of the next volume, so
    // without the bound the read would succeed with a neighbour's data.
    EXPECT_EQ(device.Read('C', 32768, 1, buffer.data()), -1);
}

TEST(PartitionImage, LogicalPartitionInALoopingExtendedChain) {
    TempDir dir;
    const DiskImage disk(dir / "extended.img", 32 * kMiB);
    const uint32_t extended = 2048;
    // LBA 2111. The volume is formatted there directly, while the table reaches it only through
    // the extended partition's first record.
    const uint32_t logical = extended + 63;  // the first record's partition
    disk.Format(16, logical, 16384, "6666FFFF");
    // The record at the start of the extended partition describes the logical partition and
    // names a second record, which names itself as its successor.
    std::vector<uint8_t> records;
    // Fills sectors 64 to 2047 and is never formatted, so this primary partition must get no
    // letter.
    WriteMbrEntry(records, 0, 0, MBR_TYPE_LINUX, 64, 1984);
    WriteMbrEntry(records, 0, 1, MBR_TYPE_EXTENDED_LBA, extended, 60000);
    disk.WriteAt(0, records);
    std::vector<uint8_t> first;
    // A logical partition's start counts from the record that describes it: 2048 + 63 = 2111.
    WriteMbrEntry(first, 0, 0, MBR_TYPE_FAT16, 63, 32768);
    // A link to the next record counts from the start of the extended partition instead: 2048 +
    // 40000 = 42048.
    WriteMbrEntry(first, 0, 1, 0x05, 40000, 100);
    disk.WriteAt(uint64_t{extended} * 512, first);
    std::vector<uint8_t> second;
    // Written at LBA 42048 with the same link, 40000, so it leads back to itself. Slot 0 stays
    // empty, so this record adds no partition.
    WriteMbrEntry(second, 0, 1, 0x05, 40000, 100);
    disk.WriteAt(uint64_t{extended + 40000} * 512, second);
    EXPECT_NE(RunToolOrFail({"mdir", "-i", disk.At(logical), "::"}).find("6666-FFFF"),
              std::string::npos);

    DriveTable table;
    std::string error;
    // Exactly one letter shows that the walk ends despite the loop and that the logical partition
    // is not bound twice.
    ASSERT_EQ(table.BindSource(disk.Path(), 0, error), std::vector<char>{'C'}) << error;
    // Logical partitions are numbered from 5, after the four primary slots, even though only two
    // of those are used here.
    EXPECT_EQ(table.Find('C')->partition, 5);
    EXPECT_EQ(table.Find('C')->offset, uint64_t{logical} * 512);
    RawDiskDevice device(table);
    EXPECT_EQ(ReadLe32(BootSector(device, 'C').data() + BPB_VOLUME_ID_16), 0x6666FFFFu);
}

TEST(PartitionImage, GptPartitionsOfAnyTypeThatHoldFat) {
    TempDir dir;
    const DiskImage disk(dir / "gpt.img", 32 * kMiB);
    disk.Format(16, 2048, 16384, "4444DDDD");
    disk.Format(12, 34816, 4096, "5555EEEE");  // typed Linux data, FAT inside
    std::vector<uint8_t> gpt;
    // The last LBA of a GPT entry is inclusive: 2048 to 34815 is 32768 sectors, the length
    // expected of G below.
    WriteGpt(gpt, 512,
             {{GPT_TYPE_BASIC_DATA, 2048, 34815},
              {GPT_TYPE_LINUX, 34816, 43007},
              {GPT_TYPE_BASIC_DATA, 43008, 51199}});  // never formatted
    disk.WriteAt(0, gpt);
    EXPECT_NE(RunToolOrFail({"mdir", "-i", disk.At(2048), "::"}).find("4444-DDDD"),
              std::string::npos);

    DriveTable table;
    std::string error;
    // The first partition takes the letter asked for, the next the first free one.
    ASSERT_EQ(table.BindSource(disk.Path(), 'G', error), (std::vector<char>{'G', 'C'})) << error;
    EXPECT_EQ(table.Find('G')->partition, 1);
    EXPECT_EQ(table.Find('G')->offset, 2048u * 512);
    EXPECT_EQ(table.Find('G')->length, 32768u * 512);
    EXPECT_EQ(table.Find('C')->partition, 2);
    EXPECT_EQ(table.Find('C')->offset, 34816u * 512);
    EXPECT_EQ(table.Bound().size(), 2u);
    RawDiskDevice device(table);
    EXPECT_EQ(device.QueryFat('G'), FAT_QUERY_FAT16);
    EXPECT_EQ(ReadLe32(BootSector(device, 'G').data() + BPB_VOLUME_ID_16), 0x4444DDDDu);
}

TEST(PartitionImage, WholeDiskVolumeWithMkfsFakeTableIsOneDrive) {
    TempDir dir;
    const std::string path = dir / "superfloppy.img";
    // The --mbr=y option puts a partition table into the volume's own boot sector, with one entry
    // that starts at sector 0. The volume must still be bound as the whole disk, which is
    // partition 0.
    RunToolOrFail({"mkfs.fat", "-F", "16", "--mbr=y", "-C", path, "16384"});
    DriveTable table;
    std::string error;
    ASSERT_EQ(table.BindSource(path, 0, error), std::vector<char>{'C'}) << error;
    EXPECT_EQ(table.Find('C')->partition, 0);
    EXPECT_EQ(table.Find('C')->offset, 0u);
    EXPECT_EQ(table.GetFileSystemName('C'), "FAT");
}

TEST(PartitionImage, FloppyIsRemovableDriveA) {
    TempDir dir;
    const std::string path = dir / "floppy.img";
    RunToolOrFail({"mkfs.fat", "-C", path, "1440"});
    ASSERT_EQ(std::filesystem::file_size(path), 1474560u);
    DriveTable table;
    std::string error;
    // With no letter asked for, an image of floppy size gets A rather than C.
    ASSERT_EQ(table.BindSource(path, 0, error), std::vector<char>{'A'}) << error;
    EXPECT_EQ(table.GetDriveType('A'), DRIVE_REMOVABLE);
    EXPECT_EQ(table.GetFileSystemName('A'), "FAT");
    RawDiskDevice device(table);
    // mkfs.fat makes a 1440 KiB volume FAT12, so this answer covers FAT12 as well as FAT16.
    EXPECT_EQ(device.QueryFat('A'), FAT_QUERY_FAT16);
    std::vector<uint8_t> buffer(512);
    // 1474560 bytes are 2880 sectors, so 2879 is the last one that can be read.
    EXPECT_EQ(device.Read('A', 2879, 1, buffer.data()), 0);
    EXPECT_EQ(device.Read('A', 2880, 1, buffer.data()), -1);
}

TEST(PartitionImage, FourKibibyteSectorsComeFromTheBootSector) {
    TempDir dir;
    const std::string path = dir / "4k.img";
    // One 4096-byte sector per cluster gives just under 8192 clusters, enough for FAT16, which
    // needs at least 4085.
    RunToolOrFail({"mkfs.fat", "-F", "16", "-S", "4096", "-s", "1", "-C", path, "32768"});
    DriveTable table;
    std::string error;
    ASSERT_EQ(table.BindSource(path, 0, error), std::vector<char>{'C'}) << error;
    RawDiskDevice device(table);
    EXPECT_EQ(device.SectorSize('C'), 4096u);
    const std::vector<uint8_t> boot = BootSector(device, 'C');
    const uint16_t reserved = ReadLe16(boot.data() + BPB_RESERVED_SECTORS);
    // The first FAT starts with the media byte and two 0xFF bytes.
    std::vector<uint8_t> fat(4096);
    // The sector number counts 4096-byte units, as the reserved count in the boot sector does.
    // Counted in 512-byte units, the read would land short of the FAT.
    ASSERT_EQ(device.Read('C', reserved, 1, fat.data()), 0);
    EXPECT_EQ(fat[0], boot[BPB_MEDIA]);
    EXPECT_EQ(fat[1], 0xFF);
    EXPECT_EQ(fat[2], 0xFF);
}

}  // namespace
