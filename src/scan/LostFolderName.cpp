#include "scan/LostFolderName.h"

#include <set>
#include <string>

#include "scan/FoundEntryArray.h"
#include "scan/NameEvidence.h"
#include "volume/DiskLayout.h"

namespace {

bool IsLostTopFolder(const FoundEntry& record) {
    return record.level == 1 && record.kind == KIND_DELETED_DIR &&
           (record.attributes & ATTR_DIRECTORY) != 0 &&
           std::string(record.name) == LostFolderName(record.startCluster);
}

// Whether the folders directly below the record at `index` are all camera folders, and there
// is one at least.
bool HoldsOnlyCameraFolders(FoundEntryArray& entries, int index) {
    const int level = entries[index].level;
    bool cameraFolder = false;
    for (int i = index + 1; i < entries.GetSize(); ++i) {
        const FoundEntry& r = entries[i];
        if (IsSentinel(r) || r.level <= level) break;
        if (r.level != level + 1 || (r.attributes & ATTR_DIRECTORY) == 0) continue;
        if (!IsCameraFolderName(std::string_view(r.name))) return false;
        cameraFolder = true;
    }
    return cameraFolder;
}

std::set<std::string> TopFolderNames(FoundEntryArray& entries) {
    std::set<std::string> names;
    for (int i = 1; i < entries.GetSize(); ++i)
        if (!IsSentinel(entries[i]) && entries[i].level == 1) names.emplace(entries[i].name);
    return names;
}

// A second old DCIM (a card formatted twice) must not share the first one's name: the recovered
// trees would merge and the listing would show one path for two folders.
std::string FreeName(const std::string& wanted, std::set<std::string>& taken) {
    std::string name = wanted;
    for (int n = 2; taken.contains(name); ++n) name = wanted + " (" + std::to_string(n) + ")";
    taken.insert(name);
    return name;
}

}  // namespace

std::string LostFolderName(uint32_t cluster) {
    return "Lost folder " + std::to_string(cluster);
}

void NameLostTopFolders(FoundEntryArray& entries) {
    std::set<std::string> taken = TopFolderNames(entries);
    for (int i = 1; i < entries.GetSize(); ++i) {
        FoundEntry& record = entries[i];
        if (IsSentinel(record) || !IsLostTopFolder(record)) continue;
        if (HoldsOnlyCameraFolders(entries, i)) entries.SetName(record, FreeName("DCIM", taken));
    }
}
