/*
 * Classifies what a byte range of a source holds and words the result for the user. IdentifySource
 * and IdentifyDrive differ only in how they open the source; both pass it to IdentifyOpened, which
 * clamps the range, tests the first sector, asks libblkid, and looks for zeros only if no
 * signature turned up. The resulting SourceIdentity keeps the boot-sector test apart from
 * libblkid's verdict, and IsReadableFileSystem weighs the two. DescribeUnusableContent turns it
 * into a message, or into an empty string when the volume is readable.
 */
#include "volume/SourceIdentity.h"

#include <blkid/blkid.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "volume/DriveTable.h"
#include "volume/HumanSize.h"
#include "volume/PartitionTable.h"
#include "volume/SourceFile.h"

namespace {

// How far the all-zero test looks: enough to cover every boot region and partition table,
// little enough to stay instant on a 256 GB card.
constexpr uint64_t kZeroCheckBytes = 4 * 1024 * 1024;
// The zero test reads in pieces of this size, so its buffer stays small and it stops early at the
// first piece with data.
constexpr size_t kZeroCheckChunk = 64 * 1024;
constexpr size_t kBootSectorBytes = 512;

struct KnownType {
    const char* type;  // libblkid's name
    const char* name;  // ours, for people
    bool an;           // "an NTFS volume", "a Btrfs volume"
};

// The array size has to match the number of entries: with fewer entries the rest would hold null
// `type` pointers, which FindKnown would compare as strings. A type not listed still works, shown
// under libblkid's own name.
constexpr std::array<KnownType, 22> kKnownTypes = {{
    {"vfat", "FAT", false},
    {"exfat", "exFAT", true},
    {"ntfs", "NTFS", true},
    {"ext2", "ext2", true},
    {"ext3", "ext3", true},
    {"ext4", "ext4", true},
    {"iso9660", "ISO 9660", true},
    {"udf", "UDF", false},
    {"btrfs", "Btrfs", false},
    {"xfs", "XFS", true},
    {"f2fs", "F2FS", true},
    {"hfs", "HFS", true},
    {"hfsplus", "HFS+", true},
    {"apfs", "APFS", true},
    {"swap", "Linux swap", false},
    {"crypto_LUKS", "LUKS (encrypted)", false},
    {"LVM2_member", "LVM physical", true},
    {"linux_raid_member", "Linux RAID member", false},
    {"squashfs", "SquashFS", false},
    {"zfs_member", "ZFS", false},
    {"dos", "MBR partition table", true},
    {"gpt", "GPT partition table", false},
}};

const KnownType* FindKnown(const std::string& type) {
    for (const KnownType& known : kKnownTypes) {
        if (type == known.type) return &known;
    }
    return nullptr;
}

// Lets the unique_ptr free the probe on every return path of ProbeSignatures.
struct ProbeDeleter {
    void operator()(blkid_probe probe) const { blkid_free_probe(probe); }
};
using Probe = std::unique_ptr<std::remove_pointer_t<blkid_probe>, ProbeDeleter>;

// The value belongs to the probe, so it is copied out. strnlen stops at a terminating NUL that
// `length` may count, which would otherwise end up inside the string. A missing value and an empty
// one both come back as "".
std::string Lookup(blkid_probe probe, const char* name) {
    const char* data = nullptr;
    size_t length = 0;
    if (blkid_probe_lookup_value(probe, name, &data, &length) != 0 || data == nullptr) return "";
    return std::string(data, strnlen(data, length));
}

// Runs libblkid's superblock and partition-table probes over the range. A file system wins
// over a table: exFAT and FAT boot sectors end in 0x55 0xAA and can pass for an MBR.
void ProbeSignatures(const SourceFile& file, uint64_t offset, uint64_t length,
                     SourceIdentity& identity) {
    // Each early return leaves `identity.content` at Unknown, which IdentifyOpened takes as the
    // sign to go on with its own checks.
    Probe probe(blkid_new_probe());
    if (!probe ||
        blkid_probe_set_device(probe.get(), file.Descriptor(), static_cast<blkid_loff_t>(offset),
                               static_cast<blkid_loff_t>(length)) != 0) {
        return;
    }
    // The flags choose which values the superblock probe stores; without the label, UUID and
    // version flags those lookups below would find nothing. Partition probing is off by default in
    // libblkid and has to be switched on for PTTYPE.
    blkid_probe_enable_superblocks(probe.get(), 1);
    blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_TYPE | BLKID_SUBLKS_LABEL |
                                                       BLKID_SUBLKS_UUID | BLKID_SUBLKS_VERSION);
    blkid_probe_enable_partitions(probe.get(), 1);
    int result = blkid_do_safeprobe(probe.get());
    // Two signatures at once (a reformatted card keeps its old one): the first still says
    // more than nothing.
    if (result == -2) result = blkid_do_probe(probe.get());
    // 0 means something was detected; 1 means nothing was, and negative values are errors.
    if (result != 0) return;
    if (const std::string type = Lookup(probe.get(), "TYPE"); !type.empty()) {
        identity.content = SourceContent::FileSystem;
        identity.type = type;
        identity.version = Lookup(probe.get(), "VERSION");
        identity.label = Lookup(probe.get(), "LABEL");
        identity.bootSectorLabel = Lookup(probe.get(), "LABEL_FATBOOT");
        identity.uuid = Lookup(probe.get(), "UUID");
    } else if (const std::string table = Lookup(probe.get(), "PTTYPE"); !table.empty()) {
        identity.content = SourceContent::PartitionTable;
        identity.type = table;
    }
}

// Whether the first bytes (up to kZeroCheckBytes) are all zero; `checked` tells how many were
// looked at. False when they cannot be read.
bool StartsAllZero(const SourceFile& file, uint64_t offset, uint64_t length, uint64_t& checked) {
    // A range shorter than the limit is checked whole. `checked` is set before reading starts, so
    // it counts as bytes actually looked at only when the function returns true.
    checked = std::min(length, kZeroCheckBytes);
    std::vector<uint8_t> chunk(kZeroCheckChunk);
    for (uint64_t done = 0; done < checked; done += chunk.size()) {
        // The last piece may be shorter than the buffer: a 100 KiB range is read as 64 KiB and
        // then 36 KiB. Only `size` bytes are tested, as the rest of the buffer still holds the
        // previous piece.
        const size_t size = static_cast<size_t>(std::min<uint64_t>(chunk.size(), checked - done));
        if (!file.ReadExact(offset + done, size, chunk.data())) return false;
        if (std::any_of(chunk.begin(), chunk.begin() + static_cast<long>(size),
                        [](uint8_t b) { return b != 0; })) {
            return false;
        }
    }
    return true;
}

// The OEM name field (0x03, 8 bytes) of a FAT boot sector, printable ASCII, blanks trimmed.
std::string OemName(const uint8_t* sector) {
    constexpr size_t kOemName = 0x03;
    constexpr size_t kOemNameSize = 8;
    std::string name;
    for (size_t i = 0; i < kOemNameSize; ++i) {
        const uint8_t c = sector[kOemName + i];
        name += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// A type missing from the table gets "a".
std::string Article(const SourceIdentity& identity) {
    const KnownType* known = FindKnown(identity.type);
    return known != nullptr && known->an ? "an" : "a";
}

}  // namespace

// For vfat the version is the more exact name: "FAT32" rather than the table's "FAT". Without a
// version it falls back to the table.
std::string SourceIdentity::TypeName() const {
    if (type == "vfat" && !version.empty()) return version;
    const KnownType* known = FindKnown(type);
    return known != nullptr ? known->name : type;
}

// A file system named by libblkid overrules the boot-sector test, so an NTFS volume is not
// readable even if its first sector passed. In every other case, a partition table included, the
// boot-sector test decides.
bool SourceIdentity::IsReadableFileSystem() const {
    if (content == SourceContent::FileSystem) return type == "vfat" || type == "exfat";
    return fatBootSector;
}

namespace {

// What the range of an open source holds.
SourceIdentity IdentifyOpened(const SourceFile& file, uint64_t offset, uint64_t length) {
    SourceIdentity identity;
    // The comparison comes first because the unsigned subtraction would wrap for an offset past
    // the end; such a range counts as empty. For a source of 1000 bytes, offset 600 and length 500
    // give min(500, 400) = 400.
    const uint64_t available = file.Size() > offset ? file.Size() - offset : 0;
    identity.size = length != 0 ? std::min(length, available) : available;
    if (identity.size == 0) {
        identity.content = SourceContent::Empty;
        return identity;
    }
    std::array<uint8_t, kBootSectorBytes> sector0{};
    // The size test precedes the read, so a range under 512 bytes is never judged by bytes that
    // lie beyond it.
    identity.fatBootSector = identity.size >= sector0.size() &&
                             file.ReadExact(offset, sector0.size(), sector0.data()) &&
                             LooksLikeFatBootSector(sector0.data());
    if (identity.fatBootSector) identity.oemName = OemName(sector0.data());
    ProbeSignatures(file, offset, identity.size, identity);
    if (identity.content != SourceContent::Unknown) return identity;
    // StartsAllZero returns false both for data and for a failed read. Reading one byte first
    // separates a range that cannot be read at its start from one that merely holds no known
    // signature; a failure further on leaves the content Unknown.
    uint8_t first = 0;
    if (!file.ReadExact(offset, 1, &first)) {
        identity.content = SourceContent::Unreadable;
        identity.error = EIO;
    } else if (StartsAllZero(file, offset, identity.size, identity.zeroBytesChecked)) {
        identity.content = SourceContent::AllZero;
    }
    return identity;
}

SourceIdentity Unreadable(int error) {
    SourceIdentity identity;
    identity.content = SourceContent::Unreadable;
    identity.error = error;
    return identity;
}

}  // namespace

// `file` is local, so the source is closed again on return and the identity holds only copied
// values.
SourceIdentity IdentifySource(const std::string& path, uint64_t offset, uint64_t length) {
    SourceFile file;
    const int error = file.Open(path);
    return error != 0 ? Unreadable(error) : IdentifyOpened(file, offset, length);
}

// The range comes from the binding, so a drive bound to one partition is judged by that
// partition's bytes alone.
SourceIdentity IdentifyDrive(const DriveBinding& drive) {
    SourceFile file;
    const int error = OpenDriveSource(drive, file);
    return error != 0 ? Unreadable(error) : IdentifyOpened(file, drive.offset, drive.length);
}

std::string DescribeUnusableContent(const std::string& name, const SourceIdentity& identity) {
    switch (identity.content) {
        case SourceContent::Unreadable:
            return name + ": cannot be read: " + std::strerror(identity.error);
        case SourceContent::Empty:
            return name + " is empty (0 bytes)";
        case SourceContent::AllZero:
            // An 8 MiB source has only its first 4 MiB checked, so the message limits its claim to
            // those; a 1 MiB source is covered whole and is called all zero.
            if (identity.zeroBytesChecked >= identity.size) {
                return name + ": no file system found (all zero)";
            }
            return name + ": no file system found (the first " +
                   HumanSize(identity.zeroBytesChecked) + " are all zero)";
        case SourceContent::Unknown:
            return name + ": no file system or partition table found in it";
        case SourceContent::PartitionTable:
            // A boot sector that passes the FAT test can also be reported as a "dos" table; it
            // then counts as a readable volume and gets no message.
            if (identity.IsReadableFileSystem()) return "";
            return name + " holds " + Article(identity) + " " + identity.TypeName() +
                   " without a partition Varnel reads (" + READABLE_FILE_SYSTEMS + ")";
        case SourceContent::FileSystem:
            if (identity.IsReadableFileSystem()) return "";
            return name + ": this is " + Article(identity) + " " + identity.TypeName() +
                   " volume; Varnel reads " + READABLE_FILE_SYSTEMS;
    }
    return "";
}
