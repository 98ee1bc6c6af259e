#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "exfat/ExfatRecovery.h"
#include "exfat/ExfatVolume.h"
#include "fat/Fat32Volume.h"
#include "fat/FatVolume.h"
#include "fixtures/FatImageBuilder.h"
#include "fixtures/RecoverResults.h"
#include "fixtures/ScannedDrive.h"
#include "fixtures/SmallVolumes.h"
#include "fixtures/TempDir.h"
#include "recover/RecoverEngineImpl.h"
#include "recover/RecoverResult.h"
#include "scan/DirectoryWalk.h"
#include "scan/EntryChecks.h"
#include "scan/EntryChecksImpl.h"
#include "volume/DiskLayout.h"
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
        if (name == std::string_view(d.Entries()[i].name)) ++count;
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
        const RecoverResult result = d.Recover(index, out.path().string());
        EXPECT_EQ(result, RecoverResult{RecoverCode::Incomplete}) << static_cast<int>(type);
    }
}

// ---- Robustness: a fixed sequence of damage on small volumes with content ------------------

namespace {

constexpr int kVariantsPerVolume = 60;
constexpr uint32_t kMutationSeed = 20261218;

// The boot-sector fields a scan reads, with their widths in bytes.
struct BootField {
    size_t offset;
    size_t width;
};
constexpr BootField kBootFields[] = {
    {BPB_BYTES_PER_SECTOR, 2},
    {BPB_SECTORS_PER_CLUSTER, 1},
    {BPB_RESERVED_SECTORS, 2},
    {BPB_FAT_COUNT, 1},
    {BPB_ROOT_ENTRY_COUNT, 2},
    {BPB_TOTAL_SECTORS_16, 2},
    {BPB_MEDIA, 1},
    {BPB_SECTORS_PER_FAT_16, 2},
    {BPB_TOTAL_SECTORS_32, 4},
    {BPB_SECTORS_PER_FAT_32, 4},
    {BPB_EXTENDED_FLAGS, 2},
    {BPB_ROOT_CLUSTER, 4},
    {BPB_FILE_SYSTEM_TYPE, 1},
    {BPB_FILE_SYSTEM_TYPE_32, 1},
    {BOOT_SIGNATURE, 2},
};

// Damage drawn from one seeded generator. std::mt19937's output is fixed by the standard,
// and only that output is used, so every platform sees the same variants.
class Damage {
  public:
    explicit Damage(uint32_t seed) : random_(seed) {}

    void Apply(SmallVolume& v) {
        switch (Below(4)) {
            case 0:
                return DamageBootSector(v.builder);
            case 1:
                return DamageFat(v.builder);
            case 2:
                return DamageEntry(v.builder, v.builder.Locate(Pick(v.paths)).imageOffset);
            default:
                return DamageSlot(v);
        }
    }

  private:
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(random_() % n); }
    const std::string& Pick(const std::vector<std::string>& from) {
        return from[Below(static_cast<uint32_t>(from.size()))];
    }

    // Values that damaged volumes hold: zero, all ones, off by one and small numbers, the
    // near neighbours of `original`, or anything.
    uint32_t Value(uint32_t original) {
        switch (Below(7)) {
            case 0:
                return 0;
            case 1:
                return 0xFFFFFFFF;
            case 2:
                return 1;
            case 3:
                return original + 1;
            case 4:
                return original - 1;
            case 5:
                return original * 2 + Below(3);
            default:
                return static_cast<uint32_t>(random_());
        }
    }

    static uint32_t ReadField(const uint8_t* at, size_t width) {
        uint32_t value = 0;
        for (size_t i = width; i-- > 0;) value = value << 8 | at[i];
        return value;
    }
    static void WriteField(uint8_t* at, size_t width, uint32_t value) {
        for (size_t i = 0; i < width; ++i, value >>= 8) at[i] = static_cast<uint8_t>(value);
    }
    void DamageField(uint8_t* at, size_t width) {
        WriteField(at, width, Value(ReadField(at, width)));
    }

    void DamageBootSector(FatImageBuilder& b) {
        const BootField& field = kBootFields[Below(std::size(kBootFields))];
        DamageField(b.Image().data() + field.offset, field.width);
    }

    // A link anywhere in the first or every copy: free, to itself, back or forth, reserved,
    // end of chain, bad, or beyond the volume.
    void DamageFat(FatImageBuilder& b) {
        const uint32_t limit = b.Geometry().clusterLimit;
        const uint32_t cluster = Below(limit);
        const uint32_t candidates[] = {0,
                                       cluster,
                                       cluster + 1,
                                       cluster - 1,
                                       1,
                                       b.EndOfChainMark(),
                                       b.EndOfChainMark() - 8,
                                       limit,
                                       Below(limit),
                                       Value(cluster)};
        const uint32_t value = candidates[Below(std::size(candidates))] & b.EndOfChainMark();
        if (Below(2) == 0)
            b.SetFatEntry(cluster, value, 0);
        else
            b.SetFatEntry(cluster, value);
    }

    void DamageEntry(FatImageBuilder& b, size_t offset) {
        uint8_t* e = b.Image().data() + offset;
        switch (Below(6)) {
            case 0: {
                const uint8_t marks[] = {DIR_ENTRY_DELETED, DIR_ENTRY_END, 0x05, '.', ' ', 0xFF};
                e[DIR_NAME] = marks[Below(std::size(marks))];
                return;
            }
            case 1: {
                const uint8_t attributes[] = {ATTR_LONG_NAME, ATTR_DIRECTORY, ATTR_VOLUME_LABEL,
                                              0x18,           0x3F,           0xFF};
                e[DIR_ATTRIBUTES] = attributes[Below(std::size(attributes))];
                return;
            }
            case 2:
                return DamageField(e + DIR_CLUSTER_LOW, 2);
            case 3:
                return DamageField(e + DIR_CLUSTER_HIGH, 2);
            case 4:
                return DamageField(e + DIR_SIZE, 4);
            default:
                return DamageField(e + DIR_DATE - 2 * Below(2), 2);
        }
    }

    // A long-name slot in front of a short entry: its order byte, checksum, attribute or any
    // of its name units.
    void DamageSlot(SmallVolume& v) {
        const std::string& path = Pick(v.paths);
        const size_t slots = v.builder.SlotCount(path);
        if (slots == 0) return DamageEntry(v.builder, v.builder.Locate(path).imageOffset);
        const size_t offset = v.builder.Locate(path).imageOffset -
                              DIR_ENTRY_SIZE * (1 + Below(static_cast<uint32_t>(slots)));
        uint8_t* slot = v.builder.Image().data() + offset;
        switch (Below(4)) {
            case 0: {
                const uint8_t orders[] = {0x41, 0x01, 0x4A, 0x54, 0xFF, DIR_ENTRY_DELETED, 0x00};
                slot[LFN_SEQUENCE] = orders[Below(std::size(orders))];
                return;
            }
            case 1:
                slot[LFN_CHECKSUM] = static_cast<uint8_t>(random_());
                return;
            case 2:
                slot[DIR_ATTRIBUTES] = static_cast<uint8_t>(random_());
                return;
            default: {
                const size_t unit = 1 + 2 * Below(15);  // somewhere in bytes 1 .. 31
                slot[unit] = static_cast<uint8_t>(random_());
                slot[unit + 1] = Below(3) == 0 ? 0xD8 : static_cast<uint8_t>(random_());
                return;
            }
        }
    }

    std::mt19937 random_;
};

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

template <class Volume>
int RecoverEveryFile(Volume& volume, const FoundEntryArray& entries, const std::string& directory) {
    int files = 0;
    for (int i = 0; i < entries.GetSize(); ++i) {
        if (entries[i].kind != KIND_FILE) continue;
        RecoverFoundEntry(volume, entries[i], directory);
        ++files;
    }
    return files;
}

}  // namespace

namespace {

// Calls check(v) for every damaged variant of every small volume: the same variants, in the
// same order, for each test that walks them.
template <class Check>
void ForEachDamagedVolume(Check check) {
    Damage damage(kMutationSeed);
    for (const SmallVolume& original : MakeSmallVolumes()) {
        for (int variant = 0; variant < kVariantsPerVolume; ++variant) {
            SmallVolume v = original;
            const int count = 1 + variant % 4;
            for (int k = 0; k < count; ++k) damage.Apply(v);
            SCOPED_TRACE(original.name + " variant " + std::to_string(variant));
            check(v);
        }
    }
}

// The directories of a FAT volume's list that the walk kept (it walked into them, or stored
// them as deleted), each checked with the volume's own ancestor check; how many were checked.
template <class Volume>
int CheckKeptDirectoriesAgainstAncestors(Volume& volume, ScanState& scan) {
    int checked = 0;
    const FoundEntryArray& entries = scan.entries;
    for (int i = 1; i < entries.GetSize(); ++i) {
        const FoundEntry& r = entries[i];
        if (r.level < 0) break;
        if ((r.attributes & ATTR_DIRECTORY) == 0) continue;
        const bool walkedInto = i + 1 < entries.GetSize() && entries[i + 1].level == r.level + 1;
        if (r.kind != KIND_DELETED_DIR && !walkedInto) continue;
        EXPECT_FALSE(
            WalkConflictsWithAncestors(volume, scan, r.startCluster, entries.ParentIndex(i)))
            << r.name << " at " << i;
        ++checked;
    }
    return checked;
}

}  // namespace

// Every variant is scanned with the complete scan on and every file found is recovered: no
// sanitizer report, every run ends, and the image stays as it was.
TEST(DamagedImage, MutatedVolumesScanAndRecoverWithoutHarm) {
    int filesRecovered = 0;
    ForEachDamagedVolume([&](const SmallVolume& v) {
        ScannedDrive d;
        d.doc.scanRequest.completeScan = true;
        d.Scan(v.builder);
        TempDir out;
        if (d.doc.HasVolume())
            filesRecovered += d.doc.WithVolume(
                [&](auto& volume) {
                    return RecoverEveryFile(volume, d.Entries(), out.path().string());
                },
                [] { return 0; });
        EXPECT_EQ(FileBytes(d.ImagePath()), v.builder.Image());
    });
    EXPECT_GT(filesRecovered, 0);  // the damage leaves most volumes readable
}

// The walk answers "does this cluster lead back up?" from the clusters its ancestors' calls
// read; the volumes' ConflictsWithAncestors follows the parent records and their chains. Every
// directory that the walk kept (it walked into it, or stored it as deleted) must pass the
// latter too: a directory it kept is one it judged not to lead back up.
TEST(DamagedImage, DirectoriesTheWalkKeptPassTheVolumesAncestorCheck) {
    int directoriesChecked = 0;
    ForEachDamagedVolume([&](const SmallVolume& v) {
        ScannedDrive d;
        d.Scan(v.builder);
        d.doc.WithVolume(
            [&](auto& volume) {
                // The damaged volumes are FAT ones; exFAT has no such check.
                if constexpr (!std::is_same_v<std::remove_cvref_t<decltype(volume)>, ExfatVolume>)
                    directoriesChecked +=
                        CheckKeptDirectoriesAgainstAncestors(volume, *d.doc.Scanned());
            },
            [] {});
    });
    EXPECT_GT(directoriesChecked, 0);
}

// 65535 sectors of 4096 bytes per FAT on a volume of a few KB: two buffers of 256 MiB were
// filled before the read of the first copy failed.
TEST(DamagedImage, FatClaimedBeyondTheDiskIsNotAllocated) {
    FatImageOptions o = SmallClusters(FatType::Fat16);
    o.bytesPerSector = 4096;
    o.totalSectors = 64;
    FatImageBuilder b(o);
    WriteLe16(b.Image().data() + BPB_SECTORS_PER_FAT_16, 0xFFFF);
    WriteLe16(b.Image().data() + BPB_TOTAL_SECTORS_16, 0);
    WriteLe32(b.Image().data() + BPB_TOTAL_SECTORS_32, 0x00FFFFFF);
    ScannedDrive d;
    d.Scan(b);
    ASSERT_NE(d.doc.VolumeAs<FatVolume>(), nullptr);
    EXPECT_EQ(d.doc.VolumeAs<FatVolume>()->fatFailed, 1);
    EXPECT_EQ(d.doc.VolumeAs<FatVolume>()->firstFatCopy.capacity(), 0u);
    EXPECT_EQ(d.doc.VolumeAs<FatVolume>()->secondFatCopy.capacity(), 0u);
}

// One long chain whose every cluster holds subdirectories starting further down the same
// chain: each was walked, reading the rest of the chain again, and so were theirs.
TEST(DamagedImage, DirectoriesStartingInsideAnotherDirectorysChainAreNotWalked) {
    constexpr uint32_t kChain = 1000;
    FatImageOptions o = SmallClusters(FatType::Fat16);
    o.totalSectors = kChain + 200;
    FatImageBuilder b(o);
    b.WriteRawEntry("/", 0, b.MakeShortEntry("D          ", ATTR_DIRECTORY, 2, 0));
    const size_t perCluster = b.ClusterSize() / DIR_ENTRY_SIZE;
    for (uint32_t c = 2; c < 2 + kChain; ++c) {
        std::vector<uint8_t> entries;
        for (size_t k = 1; k <= perCluster; ++k) {
            const auto target = static_cast<uint32_t>(std::min<size_t>(c + k, kChain + 1));
            const auto e = b.MakeShortEntry("D          ", ATTR_DIRECTORY, target, 0);
            entries.insert(entries.end(), e.begin(), e.end());
        }
        if (c == 2) {
            const auto file = b.MakeShortEntry(
                "\xE5"
                "EEP    TXT",
                0x20, 2 + kChain + 10, 100);
            std::copy(file.begin(), file.end(), entries.begin());
        }
        b.WriteClusterData(c, entries);
        b.SetFatEntry(c, c + 1 < 2 + kChain ? c + 1 : b.EndOfChainMark());
    }
    ScannedDrive d;
    d.Scan(b);
    EXPECT_EQ(d.Outline(), (std::vector<std::string>{"0 drive", "1 D", "2 ?EEP.TXT", "-1 last D",
                                                     "-2 scan2 d"}));
}

// Tens of thousands of deleted entries that all claim the same large free area: every rating
// looked at every cluster of it again.
TEST(DamagedImage, RatingsOfFilesInTheSameFreeAreaLookAtItOnce) {
    constexpr uint32_t kDirectoryClusters = 2048;
    constexpr uint32_t kFreeClusters = 30000;
    FatImageOptions o = SmallClusters(FatType::Fat16);
    o.totalSectors = kDirectoryClusters + kFreeClusters + 400;
    FatImageBuilder b(o);
    b.WriteRawEntry("/", 0, b.MakeShortEntry("D          ", ATTR_DIRECTORY, 2, 0));
    const uint32_t freeStart = 2 + kDirectoryClusters;
    const size_t perCluster = b.ClusterSize() / DIR_ENTRY_SIZE;
    for (uint32_t c = 2; c < freeStart; ++c) {
        std::vector<uint8_t> entries;
        for (size_t k = 0; k < perCluster; ++k) {
            const uint32_t start = freeStart + (c * 7 + static_cast<uint32_t>(k)) % 1000;
            const auto e = b.MakeShortEntry(
                "\xE5"
                "ILE    BIN",
                0x20, start, 20000 * 512);
            entries.insert(entries.end(), e.begin(), e.end());
        }
        b.WriteClusterData(c, entries);
        b.SetFatEntry(c, c + 1 < freeStart ? c + 1 : b.EndOfChainMark());
    }
    ScannedDrive d;
    d.Scan(b);
    // Their clusters are all free, but they claim the same ones: none of them is "good".
    int shared = 0;
    for (int i = 0; i < d.Entries().GetSize(); ++i) {
        const FoundEntry& e = d.Entries()[i];
        if (e.kind == KIND_FILE && e.rating == RATING_FAIR && e.reason == REASON_SHARES_CLUSTERS)
            ++shared;
    }
    EXPECT_EQ(shared, static_cast<int>(kDirectoryClusters * perCluster));
}

// The remembered runs change no rating: interleaved files over free and used clusters rate as
// they do on their own.
TEST(DamagedImage, RatingsWithRememberedFreeRunsMatchRatingsOnTheirOwn) {
    FatVolume v(FatVolume::Unopened{}, 'C', nullptr);
    v.bytesPerSector = 512;
    v.sectorsPerCluster = 1;
    v.totalSectors = 2100;
    v.clusterLimit = 2000;
    v.fatTableEntries = 2000;
    v.fatTable.assign(2000, 0);
    std::mt19937 random(7);
    for (int k = 0; k < 40; ++k) v.fatTable[2 + random() % 1998] = 0xFFFF;
    for (int k = 0; k < 3000; ++k) {
        const auto start = static_cast<uint32_t>(random() % 2100);
        const auto size = static_cast<uint32_t>(random() % (300 * 512));
        ASSERT_EQ(v.RateRecovery(start, size), RateRecoveryOn(v, start, size))
            << start << " " << size;
    }
}
