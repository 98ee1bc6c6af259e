#pragma once

#include <cstddef>
#include <cstdint>

// What a free cluster holds, judged over the whole cluster by the rules FAT drivers write
// directories by. Random, compressed or text data must never read as a directory: every
// entry up to the end marker has to be one a driver could have written (legal short-name
// bytes, possible attributes, reserved bits clear, valid dates and times, a start cluster and
// a size that fit the volume, well-formed long-name slots), and after the end marker only the
// zero fill a driver leaves when it allocates a directory cluster may follow.
//
// A cluster that begins with "." (naming the cluster itself) and ".." is the first cluster of
// a directory; a directory cluster without them is a later one, whose directory is found by
// what lies around it (see LostDirectories).

struct DirectoryClusterRules {
    uint32_t clusterLimit = 0;  // one past the highest cluster
    uint32_t bytesPerCluster = 0;
    bool isFat32 = false;  // FAT12/FAT16 entries keep the high cluster word 0
};

enum class DirectoryClusterKind : uint8_t { None, First, Later };

struct DirectoryClusterShape {
    DirectoryClusterKind kind = DirectoryClusterKind::None;
    uint32_t parentCluster = 0;  // First: what ".." names, 0 for the root
    bool full = false;           // no end marker: the directory goes on in another cluster
    // A long name can run across the end of a cluster: its slots at the end of one cluster,
    // the rest of it and its short entry at the start of the next. These tie the two together.
    bool endsInSlots = false;
    uint8_t trailingChecksum = 0;    // byte 13 of the last slot
    uint16_t trailingFirstUnit = 0;  // its first character
    bool beginsWithSlots = false;
    uint8_t leadingChecksum = 0;   // byte 13 of the slots the cluster begins with
    uint8_t leadingName[11] = {};  // else the short name it begins with
};

// Some drivers (fusefat) delete the last entries of a directory by writing 0 over their first
// byte instead of 0xE5, which leaves the rest of the entry as it was: such an entry is read as
// a deleted one, while the end marker a driver writes is a wholly zero entry.
bool IsZeroMarkedEntry(const uint8_t* entry);

DirectoryClusterShape ClassifyDirectoryCluster(const uint8_t* bytes, size_t size, uint32_t cluster,
                                               const DirectoryClusterRules& rules);

// A first directory cluster whose "." names another cluster than the one it lies in: one a
// driver wrote under another geometry (the card was formatted again with another cluster
// size). It is judged as the cluster "." names, numbers allowed up to the largest this kind of
// FAT has; `self` is that number. None when the cluster is no such directory.
DirectoryClusterShape ClassifyForeignDirectoryCluster(const uint8_t* bytes, size_t size,
                                                      const DirectoryClusterRules& rules,
                                                      uint32_t& self);

// Whether `later` can continue the directory whose cluster ended as `earlier` did: a long name
// whose slots run across the boundary carries the checksum of the short entry after it.
bool LongNameRunsAcross(const DirectoryClusterShape& earlier, const DirectoryClusterShape& later);
