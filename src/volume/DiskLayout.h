#pragma once

#include <cstddef>
#include <cstdint>

// Byte offsets of the on-disk structures that Varnel reads.

// Boot sector (BIOS parameter block).
inline constexpr size_t BPB_BYTES_PER_SECTOR = 0x0B;     // 16 bits
inline constexpr size_t BPB_SECTORS_PER_CLUSTER = 0x0D;  // 8 bits
inline constexpr size_t BPB_RESERVED_SECTORS = 0x0E;     // 16 bits
inline constexpr size_t BPB_FAT_COUNT = 0x10;            // 8 bits
inline constexpr size_t BPB_ROOT_ENTRY_COUNT = 0x11;     // 16 bits
inline constexpr size_t BPB_TOTAL_SECTORS_16 = 0x13;     // 16 bits
inline constexpr size_t BPB_MEDIA = 0x15;                // 8 bits
inline constexpr size_t BPB_SECTORS_PER_FAT_16 = 0x16;   // 16 bits
inline constexpr size_t BPB_TOTAL_SECTORS_32 = 0x20;     // 32 bits
inline constexpr size_t BPB_SECTORS_PER_FAT_32 = 0x24;   // 32 bits, FAT32
inline constexpr size_t BPB_EXTENDED_FLAGS = 0x28;       // 16 bits, FAT32
inline constexpr size_t BPB_ROOT_CLUSTER = 0x2C;         // 32 bits, FAT32
inline constexpr size_t BPB_FILE_SYSTEM_TYPE = 0x36;     // 8 characters, FAT12/FAT16
inline constexpr size_t BPB_FILE_SYSTEM_TYPE_32 = 0x52;  // 8 characters, FAT32
inline constexpr size_t BOOT_SIGNATURE = 0x1FE;          // 0x55 0xAA

// Every buffer that receives sector 0. The largest sector size Varnel accepts is 4096 bytes,
// so a boot-sector buffer must hold that much.
inline constexpr size_t BOOT_SECTOR_BUFFER_SIZE = 4096;

// 32-byte directory entry.
inline constexpr size_t DIR_ENTRY_SIZE = 32;
inline constexpr size_t DIR_NAME = 0;           // 11 bytes, 8.3 in the OEM code page
inline constexpr size_t DIR_ATTRIBUTES = 11;    // 8 bits
inline constexpr size_t DIR_CREATE_10MS = 13;   // 8 bits, 0 .. 199
inline constexpr size_t DIR_CREATE_TIME = 14;   // 16 bits, 0 when the driver keeps none
inline constexpr size_t DIR_CREATE_DATE = 16;   // 16 bits
inline constexpr size_t DIR_ACCESS_DATE = 18;   // 16 bits, the day of the last access
inline constexpr size_t DIR_CLUSTER_HIGH = 20;  // 16 bits, FAT32
inline constexpr size_t DIR_TIME = 22;          // 16 bits
inline constexpr size_t DIR_DATE = 24;          // 16 bits
inline constexpr size_t DIR_CLUSTER_LOW = 26;   // 16 bits
inline constexpr size_t DIR_SIZE = 28;          // 32 bits

// Long-name slot (attribute 0x0F).
inline constexpr size_t LFN_SEQUENCE = 0;
inline constexpr size_t LFN_CHECKSUM = 13;

inline constexpr uint8_t DIR_ENTRY_END = 0x00;
inline constexpr uint8_t DIR_ENTRY_DELETED = 0xE5;
inline constexpr uint8_t ATTR_VOLUME_LABEL = 0x08;
inline constexpr uint8_t ATTR_DIRECTORY = 0x10;
inline constexpr uint8_t ATTR_LONG_NAME = 0x0F;
