// The names of lost top folders: directories of a formatted card that no entry names any more.
#pragma once

#include <cstdint>
#include <string>

class FoundEntryArray;

// What a lost folder is called until its contents say more: "Lost folder N", N its first
// cluster (which the listings keep apart as startCluster).
std::string LostFolderName(uint32_t cluster);

// Names each lost folder at the top of the list by what it holds: DCIM when every folder in it
// (one at least) is a camera folder of the DCF rule, as no other folder holds those; otherwise
// it keeps its LostFolderName.
void NameLostTopFolders(FoundEntryArray& entries);
