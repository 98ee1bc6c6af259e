// A driver renames or moves an exFAT file by writing a new entry set and deleting the old one,
// which keeps the file's first cluster, data length and times. A deleted set that shares them
// with another set is the same file under another name, not a second deleted file.
//
// An empty file has no first cluster, and its times are all that is left to compare: a file
// made in the same second has the same ones. Its old set is kept, since dropping it could
// drop a file deleted for real.
#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "exfat/ExfatVolume.h"
#include "volume/ExfatLayout.h"

namespace {

void AppendTime(std::string& key, const EntryTime& t) {
    key.push_back(static_cast<char>(t.date & 0xFF));
    key.push_back(static_cast<char>(t.date >> 8));
    key.push_back(static_cast<char>(t.time & 0xFF));
    key.push_back(static_cast<char>(t.time >> 8));
    key.push_back(static_cast<char>(t.centiseconds));
    key.push_back(static_cast<char>(t.utcOffset));
}

// A file with data: its first cluster, its length and when it was made.
std::string DataFileKey(const FoundEntry& r) {
    std::string key;
    for (int shift = 0; shift < 32; shift += 8)
        key.push_back(static_cast<char>((r.startCluster >> shift) & 0xFF));
    for (int shift = 0; shift < 64; shift += 8)
        key.push_back(static_cast<char>((r.size >> shift) & 0xFF));
    AppendTime(key, r.created);
    return key;
}

bool IsDeletedSet(const FoundEntry& r) {
    return (r.rawEntry[EXFAT_ENTRY_TYPE] & EXFAT_IN_USE) == 0;
}

}  // namespace

// Two kinds of leftover: a deleted set whose first cluster a live file starts at (its data is
// that file's now, renamed or not), and, of deleted sets that name the same data from the same
// moment (renamed, then deleted), all but the first in the list.
void DropRenameLeftovers(ExfatVolume& volume, ScanState& scan) {
    std::unordered_set<std::string> seen;
    std::vector<bool> leftover(static_cast<size_t>(scan.entries.GetSize()), false);
    const int last = std::min(scan.foundCount, scan.entries.GetSize() - 1);
    for (int i = 1; i <= last; ++i) {
        const FoundEntry& r = scan.entries[i];
        if (r.kind != KIND_FILE || r.startCluster == 0) continue;
        leftover[static_cast<size_t>(i)] =
            (IsDeletedSet(r) && volume.liveStarts.count(r.startCluster) != 0) ||
            !seen.insert(DataFileKey(r)).second;
    }
    for (int i = last; i >= 1; --i) {
        if (!leftover[static_cast<size_t>(i)]) continue;
        scan.entries.RemoveAt(i);
        --scan.foundCount;
    }
}
