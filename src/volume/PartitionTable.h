#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Reads exactly `size` bytes at byte `offset` of a source; false when any byte is missing.
using SourceReader = std::function<bool(uint64_t offset, size_t size, uint8_t* out)>;

// Whether a 512-byte sector is the boot sector of a FAT or exFAT volume rather than a
// partition table: the 0x55 0xAA signature and either "EXFAT   " at offset 3, a usable FAT
// geometry (bytes per sector a power of two from 512 to 4096, sectors per cluster a power of
// two, reserved sectors and FATs present) or a "FAT" type string. Damaged boot sectors that keep
// their type string still count, so that the user can try them.
bool LooksLikeFatBootSector(const uint8_t* sector);

enum class PartitionTableKind { None, Mbr, Gpt };

// One FAT or exFAT partition of a table, as a byte range of the source.
struct FatPartition {
    int number = 0;  // 1-4 primary and 5 onward logical (MBR), entry index + 1 (GPT)
    uint64_t offset = 0;
    uint64_t length = 0;
    // The table's type byte or GUID names FAT or exFAT (0x07 included, which exFAT shares
    // with NTFS); the content alone made the others ours.
    bool typedAsFat = false;
};

struct PartitionTable {
    PartitionTableKind kind = PartitionTableKind::None;
    // The partitions typed FAT or exFAT first, then the ones of other types, each in table
    // order: a partition keeps the place it had before its content was asked, and the ones
    // only the content gives follow. Other contents are left out.
    std::vector<FatPartition> fatPartitions;
};

// The partition table of a source whose sector 0 is `sector0` (512 bytes). `sectorSize` is
// the unit of the table's block addresses (512 for images, the logical sector size of a block
// device); `sourceSize` (0 = unknown) drops partitions that start beyond the source. A sector
// 0 that is itself a FAT boot sector means no table, whatever its partition area holds
// (mkfs.fat writes a fake one on whole disks). GPT checksums are not verified: a damaged
// header that still names FAT partitions is better read than ignored.
PartitionTable ReadPartitionTable(const uint8_t* sector0, const SourceReader& read,
                                  uint32_t sectorSize, uint64_t sourceSize);
