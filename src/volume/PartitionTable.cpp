#include "volume/PartitionTable.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <set>

#include "volume/DiskLayout.h"
#include "volume/ExfatBootRegion.h"
#include "volume/LittleEndian.h"

namespace {

constexpr size_t kSectorBytes = 512;

// Master boot record and extended boot records.
constexpr size_t MBR_ENTRIES = 0x1BE;  // four 16-byte entries
constexpr size_t MBR_ENTRY_SIZE = 16;
constexpr size_t MBR_ENTRY_STATUS = 0;     // 0x00 or 0x80 (active)
constexpr size_t MBR_ENTRY_TYPE = 4;       // 8 bits
constexpr size_t MBR_ENTRY_START_LBA = 8;  // 32 bits
constexpr size_t MBR_ENTRY_SECTORS = 12;   // 32 bits
constexpr int MBR_PRIMARY_COUNT = 4;
constexpr int MBR_FIRST_LOGICAL_NUMBER = 5;
constexpr uint8_t MBR_TYPE_GPT_PROTECTIVE = 0xEE;

// GPT header (at LBA 1) and partition entries.
constexpr size_t GPT_SIGNATURE = 0x00;        // "EFI PART"
constexpr size_t GPT_ENTRIES_LBA = 0x48;      // 64 bits
constexpr size_t GPT_ENTRY_COUNT = 0x50;      // 32 bits
constexpr size_t GPT_ENTRY_SIZE = 0x54;       // 32 bits
constexpr size_t GPT_ENTRY_TYPE_GUID = 0x00;  // 16 bytes
constexpr size_t GPT_ENTRY_FIRST_LBA = 0x20;  // 64 bits
constexpr size_t GPT_ENTRY_LAST_LBA = 0x28;   // 64 bits, inclusive
constexpr size_t GPT_GUID_SIZE = 16;
constexpr size_t GPT_MIN_ENTRY_SIZE = 128;
constexpr size_t GPT_MAX_ENTRY_SIZE = 4096;
constexpr uint32_t GPT_MAX_ENTRIES = 1024;  // 128 is the norm; more is a damaged header

// Bounds of the extended-partition walk: a chain of boot records on disk can point back at
// itself, and a damaged one can be arbitrarily long.
constexpr int MAX_LOGICAL_PARTITIONS = 128;

bool IsPowerOfTwo(uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

bool HasBootSignature(const uint8_t* sector) {
    return sector[BOOT_SIGNATURE] == 0x55 && sector[BOOT_SIGNATURE + 1] == 0xAA;
}

bool IsFatMbrType(uint8_t type) {
    switch (type) {
        case 0x01:
        case 0x04:
        case 0x06:
        case 0x0B:
        case 0x0C:
        case 0x0E:
        case 0x11:
        case 0x14:
        case 0x16:
        case 0x1B:
        case 0x1C:
        case 0x1E:
            return true;
        default:
            return false;
    }
}

// FAT's types and 0x07, which Windows writes for exFAT (and NTFS).
bool IsFatOrExfatMbrType(uint8_t type) {
    return IsFatMbrType(type) || type == 0x07;
}

bool IsExtendedMbrType(uint8_t type) {
    return type == 0x05 || type == 0x0F || type == 0x85;
}

struct MbrEntry {
    uint8_t status = 0;
    uint8_t type = 0;
    uint32_t startLba = 0;
    uint32_t sectors = 0;

    bool IsEmpty() const { return type == 0; }
    bool IsUsable() const { return type != 0 && startLba != 0 && sectors != 0; }
};

MbrEntry ReadMbrEntry(const uint8_t* sector, int index) {
    const uint8_t* p = sector + MBR_ENTRIES + static_cast<size_t>(index) * MBR_ENTRY_SIZE;
    return {p[MBR_ENTRY_STATUS], p[MBR_ENTRY_TYPE], ReadLe32(p + MBR_ENTRY_START_LBA),
            ReadLe32(p + MBR_ENTRY_SECTORS)};
}

// Boot code that merely ends in 0x55 0xAA is not a table: every entry must carry a valid
// status byte and at least one must describe a partition.
bool IsPlausibleMbr(const uint8_t* sector) {
    if (!HasBootSignature(sector)) return false;
    bool anyPartition = false;
    for (int i = 0; i < MBR_PRIMARY_COUNT; ++i) {
        const MbrEntry entry = ReadMbrEntry(sector, i);
        if (entry.status != 0x00 && entry.status != 0x80) return false;
        if (entry.IsEmpty()) continue;
        if (!entry.IsUsable()) return false;
        anyPartition = true;
    }
    return anyPartition;
}

bool HasProtectiveEntry(const uint8_t* sector) {
    for (int i = 0; i < MBR_PRIMARY_COUNT; ++i) {
        if (ReadMbrEntry(sector, i).type == MBR_TYPE_GPT_PROTECTIVE) return true;
    }
    return false;
}

// What the table-reading functions share: where the sectors come from and in what unit the
// table counts them.
struct TableSource {
    const SourceReader& read;
    uint32_t sectorSize;
    uint64_t sourceSize;  // 0 = unknown

    bool ReadSector(uint64_t lba, std::array<uint8_t, kSectorBytes>& out) const {
        return lba <= UINT64_MAX / sectorSize && read(lba * sectorSize, kSectorBytes, out.data());
    }

    // A range in table units as bytes; nothing when it does not fit 64 bits or starts beyond
    // a source of known size.
    std::optional<FatPartition> ToPartition(int number, uint64_t startLba, uint64_t sectors) const {
        const uint64_t limit = UINT64_MAX / sectorSize;
        if (startLba > limit || sectors > limit) return std::nullopt;
        const FatPartition partition{number, startLba * sectorSize, sectors * sectorSize};
        if (partition.offset > UINT64_MAX - partition.length) return std::nullopt;
        if (sourceSize != 0 && partition.offset >= sourceSize) return std::nullopt;
        return partition;
    }

    // A FAT type, or any other type over a FAT or exFAT boot sector: the type byte is a hint
    // that tools and people often get wrong (fdisk writes Linux, 0x83, by default, and the
    // user then formats the partition FAT or exFAT); the content is the truth.
    bool HoldsOurVolume(uint8_t type, uint64_t startLba) const {
        if (IsFatMbrType(type)) return true;
        std::array<uint8_t, kSectorBytes> sector{};
        return ReadSector(startLba, sector) &&
               (LooksLikeFatBootSector(sector.data()) || IsExfatBootSector(sector.data()));
    }

    void AddIfInRange(int number, uint8_t type, uint64_t startLba, uint64_t sectors,
                      std::vector<FatPartition>& out) const {
        if (auto partition = ToPartition(number, startLba, sectors)) {
            partition->typedAsFat = IsFatOrExfatMbrType(type);
            out.push_back(*partition);
        }
    }
};

// Walks the chain of extended boot records that starts at `extendedStart`. Logical
// partitions are numbered in chain order, as Linux numbers them; `nextNumber` carries the
// count across several extended partitions.
void ReadLogicalPartitions(const TableSource& table, uint32_t extendedStart, int& nextNumber,
                           std::set<uint64_t>& visited, std::vector<FatPartition>& out) {
    uint64_t ebrLba = extendedStart;
    std::array<uint8_t, kSectorBytes> ebr{};
    while (nextNumber < MBR_FIRST_LOGICAL_NUMBER + MAX_LOGICAL_PARTITIONS) {
        if (!visited.insert(ebrLba).second) return;  // the chain loops
        if (!table.ReadSector(ebrLba, ebr) || !HasBootSignature(ebr.data())) return;
        const MbrEntry logical = ReadMbrEntry(ebr.data(), 0);
        if (logical.IsUsable()) {
            if (!IsExtendedMbrType(logical.type) &&
                table.HoldsOurVolume(logical.type, ebrLba + logical.startLba)) {
                table.AddIfInRange(nextNumber, logical.type, ebrLba + logical.startLba,
                                   logical.sectors, out);
            }
            ++nextNumber;
        }
        const MbrEntry next = ReadMbrEntry(ebr.data(), 1);
        if (!IsExtendedMbrType(next.type) || next.startLba == 0) return;
        ebrLba = uint64_t{extendedStart} + next.startLba;
    }
}

std::vector<FatPartition> ReadMbrPartitions(const uint8_t* sector0, const TableSource& table) {
    std::vector<FatPartition> out;
    std::set<uint64_t> visited{0};
    int nextLogical = MBR_FIRST_LOGICAL_NUMBER;
    for (int i = 0; i < MBR_PRIMARY_COUNT; ++i) {
        const MbrEntry entry = ReadMbrEntry(sector0, i);
        if (!entry.IsUsable()) continue;
        if (IsExtendedMbrType(entry.type)) {
            ReadLogicalPartitions(table, entry.startLba, nextLogical, visited, out);
        } else if (table.HoldsOurVolume(entry.type, entry.startLba)) {
            table.AddIfInRange(i + 1, entry.type, entry.startLba, entry.sectors, out);
        }
    }
    return out;
}

// An entry of any type but the unused one: the type GUID is a hint, like the MBR's type byte
// (Linux data, Microsoft reserved, Apple and ChromeOS types are seen over FAT on sticks).
bool IsUsedGptEntry(const uint8_t* guid) {
    return std::any_of(guid, guid + GPT_GUID_SIZE, [](uint8_t b) { return b != 0; });
}

// Basic data (EBD0A0A2-B9E5-4433-87C0-68B6B72699C7) and EFI system
// (C12A7328-F81F-11D2-BA4B-00A0C93EC93B), as stored: the first three fields little-endian.
constexpr std::array<uint8_t, GPT_GUID_SIZE> GPT_BASIC_DATA{
    0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9, 0x33, 0x44, 0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7};
constexpr std::array<uint8_t, GPT_GUID_SIZE> GPT_EFI_SYSTEM{
    0x28, 0x73, 0x2A, 0xC1, 0x1F, 0xF8, 0xD2, 0x11, 0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9, 0x3B};

bool IsFatGptType(const uint8_t* guid) {
    return std::equal(GPT_BASIC_DATA.begin(), GPT_BASIC_DATA.end(), guid) ||
           std::equal(GPT_EFI_SYSTEM.begin(), GPT_EFI_SYSTEM.end(), guid);
}

struct GptHeader {
    uint64_t entriesLba = 0;
    uint32_t entryCount = 0;
    uint32_t entrySize = 0;
};

bool ReadGptHeader(const TableSource& table, GptHeader& header) {
    std::array<uint8_t, kSectorBytes> sector{};
    if (!table.ReadSector(1, sector)) return false;
    if (std::memcmp(sector.data() + GPT_SIGNATURE, "EFI PART", 8) != 0) return false;
    header.entriesLba = ReadLe64(sector.data() + GPT_ENTRIES_LBA);
    header.entryCount = ReadLe32(sector.data() + GPT_ENTRY_COUNT);
    header.entrySize = ReadLe32(sector.data() + GPT_ENTRY_SIZE);
    return header.entryCount <= GPT_MAX_ENTRIES && header.entrySize >= GPT_MIN_ENTRY_SIZE &&
           header.entrySize <= GPT_MAX_ENTRY_SIZE && header.entriesLba != 0;
}

// Whatever its type says (a basic-data partition may hold NTFS as well), only a FAT or exFAT
// boot sector makes a GPT partition ours.
bool StartsWithFatBootSector(const TableSource& table, const FatPartition& partition) {
    std::array<uint8_t, kSectorBytes> sector{};
    return table.read(partition.offset, kSectorBytes, sector.data()) &&
           LooksLikeFatBootSector(sector.data());
}

std::vector<FatPartition> ReadGptPartitions(const TableSource& table, const GptHeader& header) {
    std::vector<FatPartition> out;
    std::vector<uint8_t> entries(size_t{header.entryCount} * header.entrySize);
    if (header.entriesLba > UINT64_MAX / table.sectorSize ||
        !table.read(header.entriesLba * table.sectorSize, entries.size(), entries.data())) {
        return out;
    }
    for (uint32_t i = 0; i < header.entryCount; ++i) {
        const uint8_t* entry = entries.data() + size_t{i} * header.entrySize;
        if (!IsUsedGptEntry(entry + GPT_ENTRY_TYPE_GUID)) continue;
        const uint64_t first = ReadLe64(entry + GPT_ENTRY_FIRST_LBA);
        const uint64_t last = ReadLe64(entry + GPT_ENTRY_LAST_LBA);
        if (first == 0 || last < first || last - first == UINT64_MAX) continue;
        auto partition = table.ToPartition(static_cast<int>(i) + 1, first, last - first + 1);
        if (!partition || !StartsWithFatBootSector(table, *partition)) continue;
        partition->typedAsFat = IsFatGptType(entry + GPT_ENTRY_TYPE_GUID);
        out.push_back(*partition);
    }
    return out;
}

}  // namespace

bool LooksLikeFatBootSector(const uint8_t* sector) {
    if (!HasBootSignature(sector)) return false;
    if (IsExfatBootSector(sector)) return true;
    const uint32_t bytesPerSector = ReadLe16(sector + BPB_BYTES_PER_SECTOR);
    const uint32_t sectorsPerCluster = sector[BPB_SECTORS_PER_CLUSTER];
    // NTFS keeps a FAT-like sector and cluster size but has neither reserved sectors nor FATs.
    const bool geometry = IsPowerOfTwo(bytesPerSector) && bytesPerSector >= 512 &&
                          bytesPerSector <= 4096 && IsPowerOfTwo(sectorsPerCluster) &&
                          ReadLe16(sector + BPB_RESERVED_SECTORS) != 0 &&
                          sector[BPB_FAT_COUNT] != 0;
    return geometry || std::memcmp(sector + BPB_FILE_SYSTEM_TYPE, "FAT", 3) == 0 ||
           std::memcmp(sector + BPB_FILE_SYSTEM_TYPE_32, "FAT", 3) == 0;
}

PartitionTable ReadPartitionTable(const uint8_t* sector0, const SourceReader& read,
                                  uint32_t sectorSize, uint64_t sourceSize) {
    PartitionTable result;
    if (sectorSize == 0 || LooksLikeFatBootSector(sector0) || !IsPlausibleMbr(sector0)) {
        return result;
    }
    const TableSource table{read, sectorSize, sourceSize};
    GptHeader header;
    if (HasProtectiveEntry(sector0) && ReadGptHeader(table, header)) {
        result.kind = PartitionTableKind::Gpt;
        result.fatPartitions = ReadGptPartitions(table, header);
    } else {
        result.kind = PartitionTableKind::Mbr;
        result.fatPartitions = ReadMbrPartitions(sector0, table);
    }
    std::stable_partition(result.fatPartitions.begin(), result.fatPartitions.end(),
                          [](const FatPartition& p) { return p.typedAsFat; });
    return result;
}
