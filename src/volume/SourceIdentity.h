#pragma once

#include <cstdint>
#include <string>

struct DriveBinding;

// What a source, or a byte range of it, holds: as libblkid recognises file systems and
// partition tables, plus the cases libblkid has no word for (empty, all zero). It names a
// source to the user and says why a volume cannot be read; whether Varnel reads a volume is
// still decided by its own boot-sector checks, which also accept damaged FAT boot sectors.
enum class SourceContent {
    Unreadable,      // could not be opened or read; `error` holds the errno value
    Empty,           // 0 bytes
    AllZero,         // no signature, and every byte looked at (`zeroBytesChecked`) is zero
    FileSystem,      // a file system libblkid names (`type`)
    PartitionTable,  // a partition table (`type` "dos" or "gpt") and no file system
    Unknown,         // bytes without any signature libblkid knows
};

struct SourceIdentity {
    SourceContent content = SourceContent::Unknown;
    int error = 0;
    uint64_t size = 0;              // bytes of the source or the range
    uint64_t zeroBytesChecked = 0;  // AllZero: bytes looked at from the start
    std::string type;               // libblkid TYPE ("vfat", "exfat", "ntfs") or PTTYPE ("dos")
    std::string version;            // libblkid VERSION: "FAT12", "FAT16", "FAT32" on vfat
    std::string label;              // volume label, as libblkid decodes it (UTF-8): on FAT
                                    // the root directory's label entry, else the boot sector's
    std::string bootSectorLabel;    // FAT: the label field of the boot sector
    std::string oemName;            // FAT: the OEM name of the boot sector ("mkfs.fat")
    std::string uuid;               // the serial number of FAT and exFAT ("1234-ABCD")
    bool fatBootSector = false;     // the first sector passes Varnel's own FAT test, which
                                    // also takes boot sectors too damaged for libblkid

    // For people: "FAT16", "exFAT", "NTFS", "ext4", "ISO 9660", "MBR partition table", ...
    std::string TypeName() const;
    // A volume that Varnel has a volume class for: libblkid says so, or it names no other
    // file system and the first sector is a FAT boot sector.
    bool IsReadableFileSystem() const;
};

// The file systems Varnel reads, as the messages name them.
inline constexpr const char* READABLE_FILE_SYSTEMS = "FAT12, FAT16, FAT32 and exFAT";

// Looks at `length` bytes of `path` from `offset` (0 = to the end), read-only.
SourceIdentity IdentifySource(const std::string& path, uint64_t offset = 0, uint64_t length = 0);
// The volume a drive letter is bound to.
SourceIdentity IdentifyDrive(const DriveBinding& drive);

// One sentence on what `name` holds, for a source that cannot be scanned: "card.img: this is
// an NTFS volume; Varnel reads FAT12, FAT16, FAT32 and exFAT", "card.img is empty (0 bytes)",
// "card.img: no file system found (all zero)". Empty for a readable FAT volume.
std::string DescribeUnusableContent(const std::string& name, const SourceIdentity& identity);
