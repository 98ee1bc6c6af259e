/*
 * Derives the directory tree from a flat, depth-first list in which a record's level alone tells
 * its depth. A parent is the nearest earlier record of a smaller level, so its index is always
 * below its child's; the upward walks end and the one-pass path building works because of that.
 * Index 0 stands for the root and adds no name to a path.
 */
#include "scan/EntryPaths.h"

#include <algorithm>

#include "scan/FoundEntryArray.h"

bool IsListedRecord(const FoundEntryArray& entries, int index) {
    if (index <= 0 || index >= entries.GetSize()) return false;
    const int kind = entries[index].kind;
    return kind == KIND_FILE || kind == KIND_DIR || kind == KIND_DELETED_DIR;
}

int FoundParent(const FoundEntryArray& entries, int index) {
    if (index <= 0 || index >= entries.GetSize()) return 0;
    const int level = entries[index].level;
    for (int j = index - 1; j > 0; --j) {
        const int other = entries[j].level;
        // A sentinel's negative level would pass the second test alone; the first keeps it from
        // becoming a parent.
        if (other >= 0 && other < level) return j;
    }
    return 0;
}

std::vector<int> AllFoundParents(const FoundEntryArray& entries) {
    const int size = entries.GetSize();
    std::vector<int> parents(static_cast<size_t>(std::max(size, 0)), 0);
    // The records from the root down to the previous one that may still get children:
    // the nearest earlier record of each smaller level.
    std::vector<int> open;
    for (int i = 1; i < size; ++i) {
        // Handled like the others, a sentinel would empty the stack and then become a parent
        // itself.
        if (IsSentinel(entries[i])) continue;
        const int level = entries[i].level;
        while (!open.empty() && entries[open.back()].level >= level) open.pop_back();
        // Levels 1, 2, 2, 1 at indices 1 to 4 give parents 0, 1, 1, 0. Each index is pushed once
        // and popped at most once, so the pass stays linear.
        parents[static_cast<size_t>(i)] = open.empty() ? 0 : open.back();
        open.push_back(i);
    }
    return parents;
}

std::vector<int> AncestorChain(const std::vector<int>& parents, int index) {
    std::vector<int> chain;
    // Every parent lies before its child, so the walk up ends at the root.
    for (int i = index; i > 0 && static_cast<size_t>(i) < parents.size();
         i = parents[static_cast<size_t>(i)]) {
        chain.push_back(i);
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

std::string EntryPath(const FoundEntryArray& entries, int index) {
    std::vector<int> chain;
    for (int i = index; i > 0; i = FoundParent(entries, i)) chain.push_back(i);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        path += '/';
        path += entries[*it].name;
    }
    // Index 0 leaves the chain empty and gives the root's own path.
    return path.empty() ? "/" : path;
}

std::vector<std::string> AllEntryPaths(const FoundEntryArray& entries) {
    const std::vector<int> parents = AllFoundParents(entries);
    std::vector<std::string> paths(parents.size());
    if (paths.empty()) return paths;
    paths[0].assign(1, '/');  // not = "/": GCC 12 warns falsely (-Wrestrict) on that
    for (size_t i = 1; i < paths.size(); ++i) {
        const int parent = parents[i];
        // The parent's path is finished already, as its index is smaller. The root's "/" is left
        // out, or a top record would read "//DOCS".
        paths[i] = (parent == 0 ? std::string() : paths[static_cast<size_t>(parent)]) + "/" +
                   std::string(entries[static_cast<int>(i)].name);
    }
    return paths;
}
