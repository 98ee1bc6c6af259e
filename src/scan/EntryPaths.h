#pragma once

#include <string>
#include <vector>

class FoundEntryArray;

// The records the command line lists and recovers: found files and directories (kinds below
// KIND_LOST), not the drive record and not the sentinels.
bool IsListedRecord(const FoundEntryArray& entries, int index);

// The directory record that holds record `index`, or 0 for the root. Unlike ParentIndex it
// does not stop at the sentinel "last D" (LEVEL_WALK_END): the lost directories that the
// complete scan appends after it hang directly under the root.
int FoundParent(const FoundEntryArray& entries, int index);

// FoundParent of every record (0 for index 0), in one pass over the list: looking each
// record's parent up on its own takes quadratic time on long lists.
std::vector<int> AllFoundParents(const FoundEntryArray& entries);

// The indices from the root's child down to `index` itself, given AllFoundParents.
std::vector<int> AncestorChain(const std::vector<int>& parents, int index);

// The path of a record from the root, built from the names of its ancestors:
// "/DOCS/Report 2024.txt". Names are taken as found; a '/' inside a name is not escaped.
std::string EntryPath(const FoundEntryArray& entries, int index);

// EntryPath of every record (index 0: "/"), in one pass.
std::vector<std::string> AllEntryPaths(const FoundEntryArray& entries);
