#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ScanState;

// A directory the walk could not read (an I/O error, or it lies past the end of the source):
// the deleted files in it are missing from the list, and the user is told which directory
// that is rather than shown a list that looks whole.
struct UnreadableDirectory {
    std::string path;     // from the root: "/DCIM/100CANON", "/" for the root itself
    uint64_t sector = 0;  // the sector whose read failed, counted on the source (the volume's size)
    int error = 0;        // the read's errno: EIO, or ENODATA past the end of the source
};

// Notes that the directory of record `index` could not be read at sector `sector` of the
// volume, which starts `sourceOffset` bytes into its source and has sectors of `sectorSize`
// bytes, with the errno the failed read left.
void NoteUnreadableDirectory(ScanState& s, int index, uint64_t sector, uint64_t sourceOffset,
                             uint32_t sectorSize, int error);

// One message for them all: each directory with its sector on the source and the cause, and
// what to do about a failing card.
std::string UnreadableDirectoriesText(const std::vector<UnreadableDirectory>& directories);

// What stopped the read, in the user's words: "I/O error", "past the end of the source",
// "the device stopped answering".
std::string UnreadableCause(int error);
