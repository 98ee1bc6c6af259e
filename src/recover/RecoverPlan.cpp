#include "recover/RecoverPlan.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "recover/RecoverEngineImpl.h"
#include "scan/EntryChecks.h"
#include "scan/EntryPaths.h"
#include "scan/FoundEntryArray.h"

namespace {

// Longest name most file systems take, in bytes.
constexpr size_t NAME_BYTES_MAX = 255;

bool IsDirectoryKind(int32_t kind) {
    return kind == KIND_DIR || kind == KIND_DELETED_DIR;
}

// The key under which two output names count as the same: a destination on a FAT or NTFS
// drive does not tell upper from lower case, so neither does the plan.
std::string FoldedKey(const std::string& directory, const std::string& name) {
    std::string key = directory + '/' + name;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

class Planner {
  public:
    explicit Planner(const FoundEntryArray& entries)
        : entries_(entries), parents_(AllFoundParents(entries)) {}

    // Every file below directory record `top` (the root for 0), its directories from `top`
    // on when `keepTop`, else from the level below it; from the root with `fromRoot`.
    void AddSubtree(int top, bool keepTop, bool fromRoot = false) {
        const int topLevel = top == 0 ? 0 : entries_[top].level;
        for (int i = top + 1; i < entries_.GetSize(); ++i) {
            const int level = entries_[i].level;
            // A sentinel ends a subtree, except for the whole tree, whose lost directories
            // follow the end of the walk.
            if (top != 0 && level <= topLevel) break;
            if (entries_[i].kind == KIND_FILE && IsListedRecord(entries_, i)) {
                std::vector<int> records;
                const std::string directory = fromRoot ? DirectoryOf(i, 0, false, records)
                                                       : DirectoryOf(i, top, keepTop, records);
                AddFile(i, directory, std::move(records));
            }
        }
    }

    // A file picked on its own, under its folders from the root.
    void AddFileInPlace(int index) {
        std::vector<int> records;
        const std::string directory = DirectoryOf(index, 0, false, records);
        AddFile(index, directory, std::move(records));
    }

    void AddFile(int index, const std::string& directory, std::vector<int> records = {}) {
        if (!taken_.insert(index).second) return;  // selected twice
        plan.files.push_back({index, directory, "", std::move(records)});
    }

    // Gives every planned file its output name, once all are known: a file may not take the
    // name of a directory that the plan makes beside it, nor the name of an earlier file.
    void NameFiles() {
        for (const PlannedFile& file : plan.files) ReserveDirectories(file.directory);
        for (PlannedFile& file : plan.files) {
            const std::string own = EngineOutputName(std::string(entries_[file.index].name));
            std::string name = own;
            for (int n = 2; !names_.insert(FoldedKey(file.directory, name)).second; ++n) {
                name = NumberedName(own, n);
            }
            file.outputName = name;
        }
    }

    RecoverPlan plan;

  private:
    // Each directory of the path "A/B/C" as a name in its parent.
    void ReserveDirectories(const std::string& directory) {
        if (directory.empty()) return;
        for (size_t start = 0;;) {
            const size_t end = directory.find('/', start);
            const std::string parent = directory.substr(0, start == 0 ? 0 : start - 1);
            names_.insert(FoldedKey(parent, directory.substr(start, end - start)));
            if (end == std::string::npos) return;
            start = end + 1;
        }
    }

    // The relative output directory of file `index`: the safe names of its ancestors below
    // `top` (with `top` itself when `keepTop`).
    std::string DirectoryOf(int index, int top, bool keepTop, std::vector<int>& records) {
        std::vector<int> chain = AncestorChain(parents_, index);
        chain.pop_back();  // the file itself
        auto start = std::find(chain.begin(), chain.end(), top);
        start = start == chain.end() ? chain.begin() : (keepTop ? start : start + 1);
        std::string directory;
        for (auto it = start; it != chain.end(); ++it) {
            if (!directory.empty()) directory += '/';
            directory += DirectoryName(*it);
            records.push_back(*it);
        }
        return directory;
    }

    std::string DirectoryName(int index) {
        bool replaced = false;
        std::string name = SafeDirectoryName(std::string(entries_[index].name), index, replaced);
        if (replaced && noted_.insert(index).second) {
            plan.notes.push_back("the directory name \"" + std::string(entries_[index].name) +
                                 "\" (entry " + std::to_string(index) +
                                 ") cannot be used; its files go to \"" + name + "\"");
        }
        return name;
    }

    const FoundEntryArray& entries_;
    std::vector<int> parents_;
    std::set<int> taken_;
    std::set<std::string> names_;
    std::set<int> noted_;
};

}  // namespace

std::string NumberedName(const std::string& name, int number) {
    const std::string suffix = " (" + std::to_string(number) + ")";
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

std::string SafeDirectoryName(const std::string& foundName, int index, bool& replaced) {
    std::string name = foundName;
    std::replace(name.begin(), name.end(), '?', '_');
    replaced = name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
               name.size() > NAME_BYTES_MAX;
    return replaced ? "DIR_" + std::to_string(index) : name;
}

RecoverPlan PlanRecovery(const FoundEntryArray& entries, const std::vector<int>& selected, bool all,
                         bool keepFolders) {
    Planner planner(entries);
    if (all) planner.AddSubtree(0, false);
    for (int index : selected) {
        if (!IsListedRecord(entries, index)) continue;
        if (IsDirectoryKind(entries[index].kind)) {
            planner.AddSubtree(index, true, keepFolders);
        } else if (keepFolders) {
            planner.AddFileInPlace(index);
        } else {
            planner.AddFile(index, "");
        }
    }
    planner.NameFiles();
    return std::move(planner.plan);
}

size_t LeaveOutLostFiles(const FoundEntryArray& entries, RecoverPlan& plan) {
    return std::erase_if(plan.files, [&](const PlannedFile& file) {
        return entries[file.index].rating == RATING_LOST;
    });
}
