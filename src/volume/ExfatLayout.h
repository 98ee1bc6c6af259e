#pragma once

#include <cstddef>
#include <cstdint>

// Byte offsets of the exFAT structures that Varnel reads, as the published exFAT file system
// specification lays them out. All fields are little-endian.

// Main boot sector (sector 0 of the boot region; the backup region starts at sector 12).
inline constexpr size_t EXFAT_FILE_SYSTEM_NAME = 0x03;  // "EXFAT   "
inline constexpr size_t EXFAT_MUST_BE_ZERO = 0x0B;      // 53 bytes, where FAT has its BPB
inline constexpr size_t EXFAT_MUST_BE_ZERO_SIZE = 53;
inline constexpr size_t EXFAT_PARTITION_OFFSET = 0x40;           // 64 bits, sectors
inline constexpr size_t EXFAT_VOLUME_LENGTH = 0x48;              // 64 bits, sectors
inline constexpr size_t EXFAT_FAT_OFFSET = 0x50;                 // 32 bits, sectors
inline constexpr size_t EXFAT_FAT_LENGTH = 0x54;                 // 32 bits, sectors
inline constexpr size_t EXFAT_CLUSTER_HEAP_OFFSET = 0x58;        // 32 bits, sectors
inline constexpr size_t EXFAT_CLUSTER_COUNT = 0x5C;              // 32 bits
inline constexpr size_t EXFAT_ROOT_CLUSTER = 0x60;               // 32 bits
inline constexpr size_t EXFAT_SERIAL_NUMBER = 0x64;              // 32 bits
inline constexpr size_t EXFAT_REVISION = 0x68;                   // 16 bits, major.minor
inline constexpr size_t EXFAT_VOLUME_FLAGS = 0x6A;               // 16 bits: bit 0 active FAT
inline constexpr size_t EXFAT_BYTES_PER_SECTOR_SHIFT = 0x6C;     // 8 bits, 9 .. 12
inline constexpr size_t EXFAT_SECTORS_PER_CLUSTER_SHIFT = 0x6D;  // 8 bits
inline constexpr size_t EXFAT_FAT_COUNT = 0x6E;                  // 8 bits, 1 or 2
inline constexpr size_t EXFAT_PERCENT_IN_USE = 0x70;             // 8 bits
inline constexpr size_t EXFAT_BOOT_SIGNATURE = 0x1FE;            // 0x55 0xAA

inline constexpr uint32_t EXFAT_BOOT_REGION_SECTORS = 12;  // boot, 8 extended, OEM, 1, checksum
inline constexpr uint32_t EXFAT_BOOT_CHECKSUM_SECTOR = 11;
inline constexpr uint32_t EXFAT_BACKUP_BOOT_REGION = 12;
inline constexpr uint16_t EXFAT_ACTIVE_FAT_FLAG = 0x0001;

// FAT entries.
inline constexpr uint32_t EXFAT_FIRST_CLUSTER = 2;
inline constexpr uint32_t EXFAT_BAD_CLUSTER = 0xFFFFFFF7;
inline constexpr uint32_t EXFAT_END_OF_CHAIN = 0xFFFFFFFF;
inline constexpr uint32_t EXFAT_MAX_CLUSTER_COUNT = 0xFFFFFFF5;

// Directory entries: 32 bytes; the type byte is the in-use bit 0x80, the category bit 0x40
// (secondary) and the importance bit 0x20 over a five-bit code.
inline constexpr size_t EXFAT_ENTRY_SIZE = 32;
inline constexpr size_t EXFAT_ENTRY_TYPE = 0;
inline constexpr uint8_t EXFAT_IN_USE = 0x80;
inline constexpr uint8_t EXFAT_TYPE_SECONDARY = 0x40;
inline constexpr uint8_t EXFAT_TYPE_BENIGN = 0x20;
inline constexpr uint8_t EXFAT_TYPE_END = 0x00;
inline constexpr uint8_t EXFAT_TYPE_BITMAP = 0x81;
inline constexpr uint8_t EXFAT_TYPE_UPCASE = 0x82;
inline constexpr uint8_t EXFAT_TYPE_LABEL = 0x83;
inline constexpr uint8_t EXFAT_TYPE_FILE = 0x85;
inline constexpr uint8_t EXFAT_TYPE_STREAM = 0xC0;
inline constexpr uint8_t EXFAT_TYPE_NAME = 0xC1;

// Allocation bitmap and up-case table entries.
inline constexpr size_t EXFAT_BITMAP_FLAGS = 1;          // 8 bits: bit 0 which FAT it serves
inline constexpr size_t EXFAT_UPCASE_CHECKSUM = 4;       // 32 bits
inline constexpr size_t EXFAT_TABLE_FIRST_CLUSTER = 20;  // 32 bits
inline constexpr size_t EXFAT_TABLE_DATA_LENGTH = 24;    // 64 bits

// Volume label entry.
inline constexpr size_t EXFAT_LABEL_LENGTH = 1;  // 8 bits, UTF-16 units, at most 11
inline constexpr size_t EXFAT_LABEL_TEXT = 2;
inline constexpr uint8_t EXFAT_LABEL_MAX_UNITS = 11;

// File entry (primary of a file's entry set).
inline constexpr size_t EXFAT_SECONDARY_COUNT = 1;  // 8 bits
inline constexpr size_t EXFAT_SET_CHECKSUM = 2;     // 16 bits
inline constexpr size_t EXFAT_FILE_ATTRIBUTES = 4;  // 16 bits
inline constexpr size_t EXFAT_CREATE_TIME = 8;      // 32 bits, FAT time | FAT date << 16
inline constexpr size_t EXFAT_MODIFY_TIME = 12;
inline constexpr size_t EXFAT_ACCESS_TIME = 16;
inline constexpr size_t EXFAT_CREATE_10MS = 20;  // 8 bits, 0 .. 199
inline constexpr size_t EXFAT_MODIFY_10MS = 21;
inline constexpr size_t EXFAT_CREATE_UTC_OFFSET = 22;  // 8 bits: bit 7 valid, 7-bit quarters
inline constexpr size_t EXFAT_MODIFY_UTC_OFFSET = 23;
inline constexpr size_t EXFAT_ACCESS_UTC_OFFSET = 24;
inline constexpr uint8_t EXFAT_MIN_SECONDARY_COUNT = 2;   // stream and one name entry
inline constexpr uint8_t EXFAT_MAX_SECONDARY_COUNT = 18;  // stream and 17 name entries
inline constexpr uint16_t EXFAT_ATTR_DIRECTORY = 0x0010;

// Stream extension entry.
inline constexpr size_t EXFAT_STREAM_FLAGS = 1;           // 8 bits
inline constexpr size_t EXFAT_NAME_LENGTH = 3;            // 8 bits, UTF-16 units
inline constexpr size_t EXFAT_NAME_HASH = 4;              // 16 bits
inline constexpr size_t EXFAT_VALID_DATA_LENGTH = 8;      // 64 bits
inline constexpr size_t EXFAT_STREAM_FIRST_CLUSTER = 20;  // 32 bits
inline constexpr size_t EXFAT_STREAM_DATA_LENGTH = 24;    // 64 bits
inline constexpr uint8_t EXFAT_ALLOCATION_POSSIBLE = 0x01;
inline constexpr uint8_t EXFAT_NO_FAT_CHAIN = 0x02;

// File name entry: 15 UTF-16 units from byte 2.
inline constexpr size_t EXFAT_NAME_UNITS = 2;
inline constexpr size_t EXFAT_UNITS_PER_NAME_ENTRY = 15;

// A directory is at most 256 MiB.
inline constexpr uint64_t EXFAT_MAX_DIRECTORY_BYTES = 256ull * 1024 * 1024;
