// What the walk saw of the names in each directory: the evidence a lost first letter is
// guessed from once the scan has read everything.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

struct FoundEntry;

// The names of one directory as far as they bear on a lost letter.
struct DirectoryNames {
    std::optional<uint32_t> parent;  // the key of the directory it lies in; none for the root
    std::string name;                // its own name, "" for the root
    // Per shape (NameShape), the first letters the known names of that shape begin with.
    std::map<std::string, std::set<char>> lettersByShape;
    std::set<std::string> names;  // every known name, upper-cased: a guess may not take one
};

// A directory is known by the cluster it starts at; FAT12/FAT16's root region by this.
inline constexpr uint32_t ROOT_REGION_KEY = UINT32_MAX;

struct NameEvidence {
    std::unordered_map<uint32_t, DirectoryNames> directories;
};

// The key of the directory a record was read in.
uint32_t DirectoryKeyOf(const FoundEntry& record);

// What a name shares with the names it is compared with: everything after its first character,
// with each digit as '#'. "?MG_0105.JPG" and "IMG_0101.JPG" both have "MG_####.JPG"; names
// of other lengths or other characters than digits differ. Empty for a name that holds anything
// but printable ASCII, which no camera writes.
std::string NameShape(std::string_view name);

// Adds a known name of the directory.
void NoteKnownName(DirectoryNames& directory, std::string_view name);

// A camera's folder as the DCF standard names them: a number from 100 to 999, then five
// letters, digits or '_' ("100CANON"); its first digit may be the lost '?'.
bool IsCameraFolderName(std::string_view name);
