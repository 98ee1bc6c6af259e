/*
 * Collects the directories that a scan failed to read and turns them into one message for the
 * user. Path and sector are worked out when the failure is noted, while the errno is kept as it is
 * and put into words only when the text is built.
 */
#include "scan/UnreadableDirectories.h"

#include <cerrno>
#include <cstring>

#include "scan/EntryPaths.h"
#include "scan/ScanState.h"
#include "volume/RescueMap.h"

void NoteUnreadableDirectory(ScanState& s, int index, uint64_t sector, uint64_t sourceOffset,
                             uint32_t sectorSize, int error) {
    // Turns the volume's start into sectors: an offset of 4194304 bytes with 512-byte sectors
    // gives 8192, so sector 100 is noted as 8292. With a sector size of 0 the number stays
    // relative to the volume.
    const uint64_t first = sectorSize != 0 ? sourceOffset / sectorSize : 0;
    s.unreadableDirectories.push_back({EntryPath(s.entries, index), first + sector, error});
}

std::string UnreadableCause(int error) {
    if (error == ENODATA || error == 0) return "past the end of the source";
    if (error == EIO) return "I/O error";
    if (error == ENXIO || error == ENODEV) return "the device stopped answering";
    if (error == READ_NOT_RESCUED) return "not rescued by ddrescue";
    return std::strerror(error);
}

std::string UnreadableDirectoriesText(const std::vector<UnreadableDirectory>& directories) {
    // An empty list would still give a message, beginning "0 directories".
    std::string text = directories.size() == 1
                           ? "A directory could not be read, so the deleted files in it are "
                             "not listed:"
                           : std::to_string(directories.size()) +
                                 " directories could not be read, so the deleted files in them "
                                 "are not listed:";
    for (const UnreadableDirectory& directory : directories) {
        text += "\n  " + directory.path + " (sector " + std::to_string(directory.sector) + ": " +
                UnreadableCause(directory.error) + ")";
    }
    return text + "\nIf the card is failing, copy it with GNU ddrescue and scan the copy.";
}
