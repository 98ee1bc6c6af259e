/*
 * Builds MBR and GPT disks in memory and checks which partitions are reported as FAT, under which
 * numbers, at which byte ranges and in which order. A test writes table entries and boot sectors
 * into a MemorySource image, then reads the table back through a callback that counts its reads.
 * The counts matter for chains of extended records, where a loop or an endless chain must not cost
 * endless reads. The last test leaves tables aside and feeds single sectors to the boot sector
 * check that decides what a partition holds.
 */
#include "volume/PartitionTable.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fixtures/PartitionTableBytes.h"

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

// An image in memory with a count of the reads made from it.
struct MemorySource {
    // Starts as one zeroed sector, so a test that writes nothing further out still has a whole
    // first sector.
    std::vector<uint8_t> image = std::vector<uint8_t>(512);
    int reads = 0;

    // The callback captures this, so the MemorySource must outlive it and stay in place. It looks
    // at the image at the time of each call, so resizing between calls does no harm.
    SourceReader Reader() {
        return [this](uint64_t offset, size_t size, uint8_t* out) {
            ++reads;
            // The offset is compared first: image.size() - offset is unsigned and would wrap to a
            // huge number for an offset past the end.
            if (offset > image.size() || image.size() - offset < size) return false;
            std::memcpy(out, image.data() + offset, size);
            return true;
        };
    }

    // The first sector is handed over as a pointer and not fetched through the reader, so it does
    // not appear in `reads`. The final 0 gives no source size: partitions that start far beyond
    // the small image are then still listed, which many tests here rely on.
    PartitionTable Read(uint32_t sectorSize = 512) {
        image.resize(std::max<size_t>(image.size(), 512));
        return ReadPartitionTable(image.data(), Reader(), sectorSize, 0);
    }
};

// Keeps the order of the table's list, so a comparison with the result checks the order as well as
// the contents.
std::vector<std::pair<int, uint64_t>> NumbersAndOffsets(const PartitionTable& table) {
    std::vector<std::pair<int, uint64_t>> out;
    for (const FatPartition& p : table.fatPartitions) out.emplace_back(p.number, p.offset);
    return out;
}

TEST(PartitionTable, MbrListsOnlyFatPartitionsWithTheirByteRanges) {
    MemorySource disk;
    // The start of 2048 sectors is byte 1,048,576. The status 0x80 marks an active partition and
    // is accepted like the 0 of the others.
    WriteMbrEntry(disk.image, 0, 0, MBR_TYPE_FAT16, 2048, 4096, 0x80);
    WriteMbrEntry(disk.image, 0, 1, MBR_TYPE_LINUX, 8192, 4096);
    WriteMbrEntry(disk.image, 0, 2, MBR_TYPE_FAT32_LBA, 16384, 100000);
    const PartitionTable table = disk.Read();
    EXPECT_EQ(table.kind, PartitionTableKind::Mbr);
    ASSERT_EQ(table.fatPartitions.size(), 2u);
    EXPECT_EQ(table.fatPartitions[0].number, 1);
    EXPECT_EQ(table.fatPartitions[0].offset, 2048u * 512);
    EXPECT_EQ(table.fatPartitions[0].length, 4096u * 512);
    // Numbers come from the slot in the table, not from the place in the list: the Linux entry in
    // slot 2 is left out but keeps its number, so the second listed partition is 3.
    EXPECT_EQ(table.fatPartitions[1].number, 3);
    EXPECT_EQ(table.fatPartitions[1].offset, 16384u * 512);
}

// Entries count in the device's own sectors. With 4096-byte sectors, start 256 is byte 1,048,576,
// the same place as sector 2048 of a 512-byte disk.
TEST(PartitionTable, BlockDeviceUnitScalesTheOffsets) {
    MemorySource disk;
    WriteMbrEntry(disk.image, 0, 0, MBR_TYPE_FAT16, 256, 1024);
    const PartitionTable table = disk.Read(4096);
    ASSERT_EQ(table.fatPartitions.size(), 1u);
    EXPECT_EQ(table.fatPartitions[0].offset, 256u * 4096);
    EXPECT_EQ(table.fatPartitions[0].length, 1024u * 4096);
}

class MbrType : public ::testing::TestWithParam<std::pair<uint8_t, bool>> {};

// No boot sector is written at the partition's start, so the type byte alone decides here.
TEST_P(MbrType, IsFatOrNot) {
    const auto [type, fat] = GetParam();
    MemorySource disk;
    WriteMbrEntry(disk.image, 0, 0, type, 2048, 4096);
    EXPECT_EQ(disk.Read().fatPartitions.size(), fat ? 1u : 0u) << std::hex << int{type};
}

// The six types from 0x11 to 0x1E are the first six with bit 0x10 set, and must be taken in the
// same way.
INSTANTIATE_TEST_SUITE_P(
    FatAndOther, MbrType,
    ::testing::Values(std::pair<uint8_t, bool>{0x01, true}, std::pair<uint8_t, bool>{0x04, true},
                      std::pair<uint8_t, bool>{0x06, true}, std::pair<uint8_t, bool>{0x0B, true},
                      std::pair<uint8_t, bool>{0x0C, true}, std::pair<uint8_t, bool>{0x0E, true},
                      std::pair<uint8_t, bool>{0x11, true}, std::pair<uint8_t, bool>{0x14, true},
                      std::pair<uint8_t, bool>{0x16, true}, std::pair<uint8_t, bool>{0x1B, true},
                      std::pair<uint8_t, bool>{0x1C, true}, std::pair<uint8_t, bool>{0x1E, true},
                      std::pair<uint8_t, bool>{0x07, false}, std::pair<uint8_t, bool>{0x83, false},
                      std::pair<uint8_t, bool>{0xEF, false}));

// Whatever the type byte says, a partition whose first sector is a FAT or exFAT boot sector is
// ours, a primary or a logical one; without one, only a FAT type makes it ours (a damaged boot
// sector there is still worth trying).
TEST(PartitionTable, ContentDecidesWhateverTheMbrType) {
    enum class Holds { Nothing, Fat, Exfat, Ntfs };
    struct Case {
        uint8_t type;
        Holds holds;
        bool ours;
    };
    const std::vector<Case> cases = {
        {0x83, Holds::Fat, true},     {0x83, Holds::Exfat, true}, {0x83, Holds::Nothing, false},
        {0x07, Holds::Exfat, true},   {0x07, Holds::Ntfs, false}, {0x07, Holds::Fat, true},
        {0xEF, Holds::Fat, true},     {0xA5, Holds::Exfat, true}, {0x8E, Holds::Nothing, false},
        {0x0C, Holds::Nothing, true}, {0x06, Holds::Ntfs, true},
    };
    // The image is extended even for Nothing, so the partition's first sector can be read and
    // holds zeros; the case then tests the content and not a failed read. The exFAT and NTFS
    // sectors carry only their 8-byte name at offset 3 and the boot signature.
    auto fill = [](std::vector<uint8_t>& image, uint64_t at, Holds holds) {
        if (image.size() < at + 512) image.resize(at + 512);
        if (holds == Holds::Fat) WriteFatBootSector(image, at, 512, 16);
        if (holds == Holds::Exfat) {
            std::memcpy(image.data() + at + 3, "EXFAT   ", 8);
            WriteBootSignature(image, at);
        }
        if (holds == Holds::Ntfs) {
            std::memcpy(image.data() + at + 3, "NTFS    ", 8);
            WriteBootSignature(image, at);
        }
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.type) + "/" + std::to_string(int(c.holds));
        MemorySource primary;
        WriteMbrEntry(primary.image, 0, 0, c.type, 2048, 4096);
        fill(primary.image, 2048 * 512, c.holds);
        EXPECT_EQ(primary.Read().fatPartitions.size(), c.ours ? 1u : 0u) << "primary " << what;

        // The same content once more as a logical partition. The extended partition's first record
        // lies at its first sector, 10000, and its entry counts from that record: 10000 + 63 =
        // 10063. The first logical partition is number 5 whatever number of primary slots is used.
        MemorySource logical;
        const uint32_t extended = 10000;
        WriteMbrEntry(logical.image, 0, 0, MBR_TYPE_EXTENDED_LBA, extended, 50000);
        WriteMbrEntry(logical.image, uint64_t{extended} * 512, 0, c.type, 63, 1000);
        fill(logical.image, uint64_t{extended + 63} * 512, c.holds);
        using Listed = std::vector<std::pair<int, uint64_t>>;
        const Listed want = c.ours ? Listed{{5, (extended + 63) * 512ull}} : Listed{};
        EXPECT_EQ(NumbersAndOffsets(logical.Read()), want) << "logical " << what;
    }
}

// The type only orders: partitions typed FAT or exFAT keep the first places (and so the drive
// letters they had when only the type counted), those only their content makes ours follow,
// each group in table order, primary and logical alike.
TEST(PartitionTable, PartitionsTypedFatComeBeforeTheOnesTheirContentGives) {
    // The five partitions that are not extended all get a FAT boot sector, so only the type can
    // decide their order. Numbers 2, 3 and 6 have a type that counts as FAT and come first; 1 and
    // 5 are Linux by type and follow. Sorting by number or by offset would give a different list.
    MemorySource disk;
    const uint32_t extended = 40000;
    WriteMbrEntry(disk.image, 0, 0, MBR_TYPE_LINUX, 2048, 4096);
    WriteMbrEntry(disk.image, 0, 1, MBR_TYPE_FAT32_LBA, 8192, 4096);
    WriteMbrEntry(disk.image, 0, 2, 0x07, 16384, 4096);
    WriteMbrEntry(disk.image, 0, 3, MBR_TYPE_EXTENDED_LBA, extended, 50000);
    WriteMbrEntry(disk.image, uint64_t{extended} * 512, 0, MBR_TYPE_LINUX, 63, 1000);
    WriteMbrEntry(disk.image, uint64_t{extended} * 512, 1, MBR_TYPE_EXTENDED_LBA, 2000, 2000);
    WriteMbrEntry(disk.image, uint64_t{extended + 2000} * 512, 0, MBR_TYPE_FAT16, 63, 1000);
    // Sector extended + 2063 belongs to the second record: the record lies 2000 sectors into the
    // extended partition and its partition 63 sectors after that.
    for (const uint64_t sector : {2048u, 8192u, 16384u, extended + 63, extended + 2063})
        WriteFatBootSector(disk.image, sector * 512, 512, 16);
    const PartitionTable table = disk.Read();
    EXPECT_EQ(NumbersAndOffsets(table),
              (std::vector<std::pair<int, uint64_t>>{{2, 8192u * 512},
                                                     {3, 16384u * 512},
                                                     {6, (extended + 2063) * 512ull},
                                                     {1, 2048u * 512},
                                                     {5, (extended + 63) * 512ull}}));
    for (const FatPartition& p : table.fatPartitions)
        EXPECT_EQ(p.typedAsFat, p.number == 2 || p.number == 3 || p.number == 6) << p.number;
}

TEST(PartitionTable, FatBootSectorWithAFakeTableIsNoTable) {
    // What mkfs.fat --mbr writes on a whole disk: a FAT boot sector whose boot-code area holds
    // one partition entry starting at sector 0.
    MemorySource disk;
    WriteFatBootSector(disk.image, 0, 512, 32);
    WriteMbrEntry(disk.image, 0, 0, MBR_TYPE_FAT16, 1, 60000);
    EXPECT_EQ(disk.Read().kind, PartitionTableKind::None);
}

TEST(PartitionTable, ImplausibleRecordsAreNoTable) {
    // The records below each fail on one condition, with the rest left as in a table that is
    // accepted.
    MemorySource noSignature;
    WriteMbrEntry(noSignature.image, 0, 0, MBR_TYPE_FAT16, 2048, 4096);
    // Clears the second byte of the boot signature. This has to come after WriteMbrEntry, which
    // leaves a signed sector behind.
    noSignature.image[511] = 0;
    EXPECT_EQ(noSignature.Read().kind, PartitionTableKind::None);

    MemorySource badStatus;
    // A status byte other than 0 and 0x80 shows that the bytes are not a partition entry.
    WriteMbrEntry(badStatus.image, 0, 0, MBR_TYPE_FAT16, 2048, 4096, 0x12);
    EXPECT_EQ(badStatus.Read().kind, PartitionTableKind::None);

    MemorySource emptyEntries;
    // A signature alone is not enough: a boot sector without any entry has one as well.
    WriteBootSignature(emptyEntries.image, 0);
    EXPECT_EQ(emptyEntries.Read().kind, PartitionTableKind::None);

    MemorySource zeroLength;
    WriteMbrEntry(zeroLength.image, 0, 0, MBR_TYPE_FAT16, 2048, 0);
    EXPECT_EQ(zeroLength.Read().kind, PartitionTableKind::None);
}

TEST(PartitionTable, PartitionStartingBeyondTheSourceIsDropped) {
    MemorySource disk;
    WriteMbrEntry(disk.image, 0, 0, MBR_TYPE_FAT16, 2048, 4096);
    WriteMbrEntry(disk.image, 0, 1, MBR_TYPE_FAT16, 0x10000000, 4096);
    // Calls the reader directly because MemorySource::Read passes no source size. With 64 MiB
    // given, sector 2048 (1 MiB) is inside, while sector 0x10000000 would be byte 2^37, or 128
    // GiB, and its partition is dropped.
    const PartitionTable table =
        ReadPartitionTable(disk.image.data(), disk.Reader(), 512, 64 * kMiB);
    EXPECT_EQ(NumbersAndOffsets(table), (std::vector<std::pair<int, uint64_t>>{{1, 2048 * 512}}));
}

TEST(PartitionTable, LogicalPartitionsAreNumberedFromFiveInChainOrder) {
    MemorySource disk;
    const uint32_t extended = 10000;
    WriteMbrEntry(disk.image, 0, 0, MBR_TYPE_FAT16, 2048, 4096);
    WriteMbrEntry(disk.image, 0, 1, MBR_TYPE_EXTENDED_LBA, extended, 50000);
    // First record: a FAT logical partition 63 sectors in, then the next record.
    WriteMbrEntry(disk.image, uint64_t{extended} * 512, 0, MBR_TYPE_FAT16, 63, 1000);
    // The link has type 0x05 here, where other tests use MBR_TYPE_EXTENDED_LBA; both must be
    // followed.
    WriteMbrEntry(disk.image, uint64_t{extended} * 512, 1, 0x05, 2000, 3000);
    // Second: Linux (counted, not listed), then a third record with FAT32.
    WriteMbrEntry(disk.image, uint64_t{extended + 2000} * 512, 0, MBR_TYPE_LINUX, 63, 1000);
    // Links count from the start of the extended partition, not from the record that holds them:
    // the third record is at 10000 + 5000 = 15000, not at 17000. Its partition counts from the
    // record itself, hence 15063. The Linux partition before it uses up number 6, so this one is
    // 7.
    WriteMbrEntry(disk.image, uint64_t{extended + 2000} * 512, 1, 0x05, 5000, 3000);
    WriteMbrEntry(disk.image, uint64_t{extended + 5000} * 512, 0, MBR_TYPE_FAT32_LBA, 63, 2000);
    EXPECT_EQ(NumbersAndOffsets(disk.Read()),
              (std::vector<std::pair<int, uint64_t>>{{1, 2048u * 512},
                                                     {5, uint64_t{extended + 63} * 512},
                                                     {7, uint64_t{extended + 5063} * 512}}));
}

TEST(PartitionTable, ExtendedChainsThatLoopEnd) {
    // Each record (at a sector relative to the extended partition) holds a FAT logical
    // partition and points at the next record.
    struct Record {
        uint32_t at;
        uint32_t next;
    };
    struct Case {
        const char* name;
        std::vector<Record> chain;
    };
    const uint32_t extended = 10000;
    // In the first chain record 2000 names itself; in the second, record 3000 leads back to 2000.
    // The walk must notice a record it has already visited, not merely one equal to the record
    // before.
    for (const Case& c :
         {Case{"record points at itself", {{0, 2000}, {2000, 2000}}},
          Case{"two records point at each other", {{0, 2000}, {2000, 3000}, {3000, 2000}}}}) {
        MemorySource disk;
        WriteMbrEntry(disk.image, 0, 0, MBR_TYPE_EXTENDED_LBA, extended, 50000);
        for (const Record& record : c.chain) {
            const uint64_t offset = uint64_t{extended + record.at} * 512;
            WriteMbrEntry(disk.image, offset, 0, MBR_TYPE_FAT16, 63, 500);
            WriteMbrEntry(disk.image, offset, 1, 0x05, record.next, 1000);
        }
        const PartitionTable table = disk.Read();
        // As many partitions as records means that no record was left out and none was listed
        // twice.
        EXPECT_EQ(table.fatPartitions.size(), c.chain.size()) << c.name;
        // One read for each record at most: going back into the loop may not cost even one more
        // read. The partitions are typed FAT and need no look at their content to be listed.
        EXPECT_LE(disk.reads, static_cast<int>(c.chain.size())) << c.name;
    }
}

TEST(PartitionTable, ChainThatNeverRepeatsIsBounded) {
    // Every record points one sector further: no loop, but no end either.
    MemorySource disk;
    const uint32_t extended = 8;
    WriteMbrEntry(disk.image, 0, 0, MBR_TYPE_EXTENDED_LBA, extended, 100000);
    // Record i lies at sector 8 + i and links to i + 1. The partitions start 2000 sectors after
    // their records, at 2008 and up, beyond the last record at 1007, so the two never overlap.
    for (uint32_t i = 0; i < 1000; ++i) {
        const uint64_t record = uint64_t{extended + i} * 512;
        WriteMbrEntry(disk.image, record, 0, MBR_TYPE_FAT16, 2000, 10);
        WriteMbrEntry(disk.image, record, 1, 0x05, i + 1, 10);
    }
    const PartitionTable table = disk.Read();
    // Only a fixed limit can end this walk, since no record repeats: 128 of the 1000 partitions
    // are listed. The limit on reads leaves room for two more than that, and shows that the walk
    // itself stops and not just the list.
    EXPECT_EQ(table.fatPartitions.size(), 128u);
    EXPECT_LE(disk.reads, 130);
}

TEST(PartitionTable, GptListsPartitionsOfAnyTypeThatHoldFat) {
    MemorySource disk;
    // A GPT entry names its first and last sector, both included: 2048 to 6143 are 6143 - 2048 + 1
    // = 4096 sectors, the length checked at the end.
    WriteGpt(disk.image, 512,
             {{GPT_TYPE_BASIC_DATA, 2048, 6143},
              {GPT_TYPE_LINUX, 6144, 8191},        // FAT inside, under a Linux type
              {GPT_TYPE_BASIC_DATA, 8192, 10239},  // NTFS
              {GPT_TYPE_EFI_SYSTEM, 10240, 12287}});
    WriteFatBootSector(disk.image, 2048 * 512, 512, 16);
    WriteFatBootSector(disk.image, 6144 * 512, 512, 16);
    // NTFS: FAT-like sector and cluster sizes, no reserved sectors, no FATs.
    WriteFatBootSector(disk.image, 8192 * 512, 512, 0);
    // Overwrites the sector's geometry: 8 sectors per cluster is a valid value, but a FAT volume
    // cannot have 0 reserved sectors and 0 FATs. The partition has to be left out although its
    // type is basic data.
    disk.image[8192 * 512 + 0x0D] = 8;
    disk.image[8192 * 512 + 0x0E] = 0;
    disk.image[8192 * 512 + 0x10] = 0;
    WriteFatBootSector(disk.image, 10240 * 512, 512, 0);
    const PartitionTable table = disk.Read();
    EXPECT_EQ(table.kind, PartitionTableKind::Gpt);
    // The types that name FAT come first: the Linux-typed partition follows them.
    EXPECT_EQ(NumbersAndOffsets(table),
              (std::vector<std::pair<int, uint64_t>>{
                  {1, 2048u * 512}, {4, 10240u * 512}, {2, 6144u * 512}}));
    EXPECT_EQ(table.fatPartitions[0].length, 4096u * 512);
}

TEST(PartitionTable, GptInFourKibibyteUnits) {
    MemorySource disk;
    // The header and the entries are laid out in 4096-byte units too. Sector 256 is byte
    // 1,048,576, and 256 to 511 are 256 sectors.
    WriteGpt(disk.image, 4096, {{GPT_TYPE_BASIC_DATA, 256, 511}});
    WriteFatBootSector(disk.image, 256 * 4096, 4096, 4);
    const PartitionTable table = disk.Read(4096);
    EXPECT_EQ(NumbersAndOffsets(table), (std::vector<std::pair<int, uint64_t>>{{1, 256u * 4096}}));
    EXPECT_EQ(table.fatPartitions[0].length, 256u * 4096);
}

TEST(PartitionTable, ProtectiveEntryWithoutGptHeaderIsAnMbrWithoutFat) {
    MemorySource disk;
    // Type 0xEE announces a GPT. The image then grows to 64 KiB of zeros, so the place of the GPT
    // header can be read but holds none. The result is an MBR with an empty list, which is not the
    // same answer as no table.
    WriteMbrEntry(disk.image, 0, 0, 0xEE, 1, 100000);
    disk.image.resize(64 * 1024);
    const PartitionTable table = disk.Read();
    EXPECT_EQ(table.kind, PartitionTableKind::Mbr);
    EXPECT_TRUE(table.fatPartitions.empty());
}

TEST(PartitionTable, BootSectorRecognition) {
    struct Case {
        const char* name;
        uint16_t bytesPerSector;
        uint8_t sectorsPerCluster;
        uint16_t reservedSectors;
        uint8_t fatCount;
        const char* typeString;  // at 0x36, or nullptr
        bool signature;
        bool fat;
    };
    // The rows show which fields count. The sector size may be 512 or 4096, but not 513 or 8192,
    // and 3 sectors per cluster is no power of two. A FAT type string makes up for a damaged
    // geometry, but not for a missing signature.
    for (const Case c :
         {Case{"512 bytes, 4 per cluster", 512, 4, 1, 2, nullptr, true, true},
          Case{"4096 bytes", 4096, 1, 32, 1, nullptr, true, true},
          Case{"damaged geometry, type string", 0, 0, 0, 0, "FAT16   ", true, true},
          Case{"no signature", 512, 4, 1, 2, "FAT16   ", false, false},
          Case{"513 bytes per sector", 513, 4, 1, 2, nullptr, true, false},
          Case{"8192 bytes per sector", 8192, 4, 1, 2, nullptr, true, false},
          Case{"3 sectors per cluster", 512, 3, 1, 2, nullptr, true, false},
          Case{"NTFS: no reserved sectors, no FATs", 512, 8, 0, 0, nullptr, true, false},
          Case{"boot code only", 0, 0, 0, 0, nullptr, true, false}}) {
        // The check takes a bare pointer without a length, so the buffer must hold a whole
        // 512-byte sector.
        std::vector<uint8_t> sector(512);
        // Two-byte fields are stored low byte first: 4096 is 0x1000, so 0x0B gets 0x00 and 0x0C
        // gets 0x10.
        sector[0x0B] = static_cast<uint8_t>(c.bytesPerSector);
        sector[0x0C] = static_cast<uint8_t>(c.bytesPerSector >> 8);
        sector[0x0D] = c.sectorsPerCluster;
        sector[0x0E] = static_cast<uint8_t>(c.reservedSectors);
        sector[0x0F] = static_cast<uint8_t>(c.reservedSectors >> 8);
        sector[0x10] = c.fatCount;
        // The field has exactly 8 bytes, padded with spaces and without a terminating zero.
        if (c.typeString != nullptr) std::memcpy(sector.data() + 0x36, c.typeString, 8);
        if (c.signature) WriteBootSignature(sector, 0);
        EXPECT_EQ(LooksLikeFatBootSector(sector.data()), c.fat) << c.name;
    }
}

}  // namespace
