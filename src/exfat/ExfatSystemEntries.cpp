#include <algorithm>

#include "exfat/ExfatEntrySet.h"
#include "exfat/ExfatUpcase.h"
#include "exfat/ExfatVolume.h"
#include "volume/ExfatLayout.h"
#include "volume/LittleEndian.h"

// The allocation bitmap, the up-case table and the volume label, from the entries of the
// root directory that describe the volume itself.

namespace {

struct SystemEntries {
    const uint8_t* bitmap = nullptr;
    const uint8_t* upcase = nullptr;
    const uint8_t* label = nullptr;
};

// With two FATs there are two bitmaps, each naming the FAT it goes with.
SystemEntries FindSystemEntries(const std::vector<uint8_t>& root, uint32_t activeFat) {
    SystemEntries found;
    for (size_t off = 0; off + EXFAT_ENTRY_SIZE <= root.size(); off += EXFAT_ENTRY_SIZE) {
        const uint8_t* e = root.data() + off;
        const uint8_t type = e[EXFAT_ENTRY_TYPE];
        if (type == EXFAT_TYPE_END) break;
        if (type == EXFAT_TYPE_BITMAP &&
            (found.bitmap == nullptr || (e[EXFAT_BITMAP_FLAGS] & 1) == activeFat))
            found.bitmap = e;
        if (type == EXFAT_TYPE_UPCASE && found.upcase == nullptr) found.upcase = e;
        if (type == EXFAT_TYPE_LABEL && found.label == nullptr) found.label = e;
    }
    return found;
}

// How many of the root's entry sets, live and deleted, `table` confirms the name hash of;
// `sets` counts those whose names could be read at all.
size_t HashesConfirmed(const std::vector<uint8_t>& root, const ExfatUpcaseTable& table,
                       size_t& sets) {
    constexpr int unreadable = EXFAT_SET_BAD_COUNT | EXFAT_SET_BAD_STREAM | EXFAT_SET_BAD_NAME;
    const size_t count = root.size() / EXFAT_ENTRY_SIZE;
    size_t confirmed = 0;
    sets = 0;
    for (size_t i = 0; i < count;) {
        const uint8_t* e = root.data() + i * EXFAT_ENTRY_SIZE;
        if (e[EXFAT_ENTRY_TYPE] == EXFAT_TYPE_END) break;
        if ((e[EXFAT_ENTRY_TYPE] | EXFAT_IN_USE) != EXFAT_TYPE_FILE) {
            ++i;
            continue;
        }
        const ExfatEntrySet set = ReadExfatEntrySet(e, count - i, table);
        if ((set.problems & unreadable) != 0) {
            ++i;
            continue;
        }
        ++sets;
        if ((set.problems & EXFAT_SET_BAD_HASH) == 0) ++confirmed;
        i += set.EntryCount();
    }
    return confirmed;
}

// A table that passed its checksum may still not be the one the names were hashed with (a
// formatter's own, a cluster written over with another table): where it confirms hardly any
// name of the root and the built-in table confirms more, every deleted set would fail its
// hash and be dropped.
bool BuiltInTableFitsBetter(const std::vector<uint8_t>& root, const ExfatUpcaseTable& own) {
    ExfatUpcaseTable builtIn;
    builtIn.LoadFallback();
    size_t sets = 0;
    const size_t byOwn = HashesConfirmed(root, own, sets);
    const size_t byBuiltIn = HashesConfirmed(root, builtIn, sets);
    return sets >= 2 && byOwn * 4 < sets && byBuiltIn > byOwn;
}

uint64_t ClustersFor(uint64_t bytes, uint32_t bytesPerCluster) {
    return (bytes + bytesPerCluster - 1) / bytesPerCluster;
}

}  // namespace

// The table's clusters by its FAT chain; when the chain is shorter than the table, as one
// run from its first cluster, which is how formatters lay these files out. `run`: the
// clusters read.
static bool ReadSystemFile(ExfatVolume& v, uint32_t first, uint64_t bytes,
                           std::vector<uint8_t>& out, std::vector<uint32_t>& run) {
    const uint64_t clusters = ClustersFor(bytes, v.bytesPerCluster);
    run = v.FollowClusters(first, clusters, false, false);
    if (run.size() < clusters) run = v.FollowClusters(first, clusters, true, false);
    if (run.size() < clusters) {
        run.clear();
        return false;
    }
    if (!v.ReadClusters(run, out)) return false;
    out.resize(static_cast<size_t>(bytes));
    return true;
}

int ExfatVolume::ReadSystemEntries() {
    std::vector<uint8_t> root;
    const uint64_t maxClusters = EXFAT_MAX_DIRECTORY_BYTES / bytesPerCluster + 1;
    ReadClusters(FollowClusters(rootCluster, maxClusters, false, false), root);
    const SystemEntries found = FindSystemEntries(root, activeFat);

    if (found.label != nullptr) {
        const size_t units = std::min(found.label[EXFAT_LABEL_LENGTH], EXFAT_LABEL_MAX_UNITS);
        std::u16string label;
        for (size_t u = 0; u < units; ++u)
            label += static_cast<char16_t>(ReadLe16(found.label + EXFAT_LABEL_TEXT + 2 * u));
        volumeLabel = Utf16ToUtf8(label);
    }

    upcaseFallback = 1;
    if (found.upcase != nullptr) {
        upcaseCluster = ReadLe32(found.upcase + EXFAT_TABLE_FIRST_CLUSTER);
        upcaseLength = ReadLe64(found.upcase + EXFAT_TABLE_DATA_LENGTH);
        upcaseChecksum = ReadLe32(found.upcase + EXFAT_UPCASE_CHECKSUM);
        std::vector<uint8_t> table;
        if (upcaseLength <= EXFAT_UPCASE_MAX_BYTES &&
            ReadSystemFile(*this, upcaseCluster, upcaseLength, table, upcaseClusters) &&
            ExfatTableChecksum(table.data(), table.size()) == upcaseChecksum &&
            upcase.Load(table.data(), table.size()))
            upcaseFallback = 0;
    }
    if (!upcaseFallback && BuiltInTableFitsBetter(root, upcase)) upcaseFallback = 2;
    if (upcaseFallback) upcase.LoadFallback();

    const uint64_t bitmapBytes = (uint64_t{clusterCount} + 7) / 8;
    if (found.bitmap != nullptr) {
        bitmapCluster = ReadLe32(found.bitmap + EXFAT_TABLE_FIRST_CLUSTER);
        bitmapLength = ReadLe64(found.bitmap + EXFAT_TABLE_DATA_LENGTH);
        std::vector<uint8_t> bits;
        if (bitmapLength >= bitmapBytes &&
            ReadSystemFile(*this, bitmapCluster, bitmapBytes, bits, bitmapClusters))
            bitmap.Assign(std::move(bits), clusterCount);
    }
    if (!bitmap.IsLoaded()) {
        fatFailed = 1;
        return 1;
    }
    return 0;
}
