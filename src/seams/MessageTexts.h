#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Texts that both front ends show, written once so that the desktop program and the command
// line cannot drift apart. Each says first what is the matter, then what to do about it, in
// the user's words: no library names, no error numbers.

// The drive command's refusals; the source's name and its own facts follow on the next line.
inline constexpr const char* TEXT_DRIVE_IN_USE = "This drive is in use, so it was not scanned.";
inline constexpr const char* TEXT_DRIVE_NOT_PERMITTED =
    "You may not read this drive, so it was not scanned.";
inline constexpr const char* TEXT_DRIVE_NOT_OPENED =
    "This drive could not be opened, so it was not scanned.";
inline constexpr const char* TEXT_NO_VOLUME =
    "No FAT or exFAT volume was found on this drive, so it was not scanned.";
inline constexpr const char* TEXT_BOOT_SECTOR_UNREADABLE =
    "The start of this drive cannot be read, so it was not scanned.";
inline constexpr const char* TEXT_BOOT_SECTOR_DAMAGED =
    "The boot sector of this drive is damaged, so it was not scanned.";
inline constexpr const char* TEXT_FAT_UNREADABLE =
    "The file allocation table of this drive cannot be read, so it was not scanned.";
inline constexpr const char* TEXT_BITMAP_UNREADABLE =
    "The allocation bitmap of this drive cannot be read, so it was not scanned.";
// What a device that does not answer its reads needs: a reader of its own, and one careful
// copy that is then scanned instead of the failing card.
inline constexpr const char* TEXT_FAILING_DEVICE =
    "The card or its reader may be failing. Try another card reader; if the card still cannot "
    "be read, copy it to an image on another disk with ddrescue (it retries the bad places and "
    "keeps a map of them), and scan that image.";

// The map of what recovery needs is made from a scan.
inline constexpr const char* TEXT_SCAN_FIRST =
    "Scan a drive first: the map names what its scan read and the files it found.";

// An exFAT volume whose up-case table confirms hardly any name of its root.
inline constexpr const char* TEXT_UPCASE_NOT_FITTING =
    "The up-case table of this exFAT volume does not fit the names in its top folder, so the "
    "built-in one is used to check the names of deleted files.";

// What the scan leaves to be told.
inline constexpr const char* TEXT_ROOT_UNREADABLE =
    "The top folder of this drive cannot be read, so nothing below it was found.";
inline constexpr const char* TEXT_DEPTH_LIMIT =
    "Some folders lie more than 2048 levels deep; what lies below that level was not scanned.";
inline constexpr const char* TEXT_SCAN_FAILED =
    "The scan met an error it cannot recover from, and the program will close. Nothing was "
    "written to the drive. Scan it again; if this happens again, copy the drive with ddrescue "
    "and scan the copy.";
inline constexpr const char* TEXT_DISK_CHANGED =
    "The drive changed while it was read, so what is listed may not match it. Scan it again.";
inline constexpr const char* TEXT_DISK_FULL = "File could not be saved. Is the disk full?";
inline constexpr const char* TEXT_PLEASE_WAIT = "Please wait a moment";
inline constexpr const char* TEXT_READ_ERROR =
    "Some sectors could not be read, so some files are incomplete. If the card is failing, copy "
    "it with ddrescue and recover from the copy.";

// The steps for a failing card, with its device: its start first (the metadata), then what
// the recovery needs (the domain map of a listing of that copy), the recovery from the copy,
// and the rest of the card last.
inline std::string FailingCardCommandsText(const std::string& source) {
    const std::string device = source.empty() ? "/dev/sdX" : source;
    return "  ddrescue -d -n -s 64MiB " + device + " card.img card.map\n" +
           "  varnel list --mapfile card.map --domain-map need.map card.img\n" +
           "  ddrescue -d --domain-mapfile=need.map " + device + " card.img card.map\n" +
           "  varnel recover --all --mapfile card.map card.img --to DIRECTORY\n" +
           "  ddrescue -d -r3 " + device + " card.img card.map";
}

// A source that stopped answering in the middle of a run: what happened and what to do.
inline std::string DeviceStoppedText(const std::string& source) {
    const std::string device = source.empty() ? "/dev/sdX" : source;
    return "The device stopped answering: " + device +
           " gives no data any more, not even where it did before.\n\n"
           "Check the card reader and its cable, then copy the card with GNU ddrescue "
           "before anything else and work on the copy:\n"
           "  ddrescue -n " +
           device +
           " card.img card.map\n"
           "  ddrescue -d -r3 " +
           device +
           " card.img card.map\n"
           "  varnel recover --all --mapfile card.map card.img --to DIRECTORY\n\n"
           "What was written so far is kept; a file cut short carries \"(incomplete)\" in its "
           "name, and files not yet started were not written.";
}

// A source that stopped answering while it was scanned.
inline std::string ScanDeviceStoppedText(const std::string& source) {
    const std::string device = source.empty() ? "/dev/sdX" : source;
    return "The device stopped answering during the scan: " + device +
           " gives no data any more, so what the scan had not read by then is missing.\n\n"
           "Check the card reader and its cable, then rescue what the recovery needs with GNU "
           "ddrescue first and work on the copy:\n" +
           FailingCardCommandsText(source);
}

// The closing words of a recovery, one for each thing that happened to some of its files.
inline std::string RecoveredToText(const std::string& destination) {
    return "The recovered files are in:\n" + destination;
}
inline std::string SameNameExistsText(const std::string& destination) {
    return "Some files were not saved: files of the same names are already in\n" + destination +
           "\nRecover them into an empty folder.";
}
inline constexpr const char* TEXT_FRAGMENTS_MISSING =
    "Some files could be recovered only in part: they were stored in pieces, and not every "
    "piece was found.";
inline constexpr const char* TEXT_NAMES_REFUSED =
    "Some files were not recovered: the destination does not accept their names. Recover them "
    "to a folder on a disk formatted for Linux (ext4, for example).";
inline constexpr const char* TEXT_SPACE_IN_USE =
    "Some files were not recovered: their space on the drive is used by other files now.";
inline constexpr const char* TEXT_NOT_ALL_RECOVERED = "Some files could not be recovered.";
inline constexpr const char* TEXT_DEFAULT_EXTENSION_USED =
    "Some files were saved with the extension .ZEP, as their own could not be used.";
inline constexpr const char* TEXT_DEFAULT_NAME_USED =
    "Some files were saved as ZEP_0001 and so on, as their names could not be used.";

inline std::string CannotSaveToText(const std::string& directory) {
    return "Cannot save to:\n" + directory + "\n\nPlease choose a valid path.";
}

// "1 file", "3 files": the count with the word in the form it takes.
std::string CountText(uint64_t count, const char* one, const char* many);

// How long something will take, as a person would say it: "less than a minute",
// "about 1 minute", "about 4 minutes", "about 2 hours 10 minutes".
std::string DurationText(uint64_t seconds);

// Sectors of the first FAT that could not be read, taken from its second copy instead.
inline std::string FatFromSecondCopyText(uint64_t sectors) {
    return CountText(sectors, "sector", "sectors") +
           " of the first FAT could not be read; the second copy of the FAT was used for " +
           (sectors == 1 ? "it." : "them.") +
           " If the card is failing, copy it with GNU ddrescue and scan the copy.";
}

// The volume's own structures that the listing read where ddrescue's mapfile says nothing was
// rescued, one of UnrescuedMetadataLines' lines each.
inline std::string UnrescuedMetadataText(const std::vector<std::string>& lines) {
    std::string text = "Parts of the volume's own structures were not rescued by ddrescue:";
    for (const std::string& line : lines) text += "\n  " + line;
    return text +
           "\nThe image holds zeros there, so what they hold is missing from the listing or was "
           "taken from a second copy. Let ddrescue try those areas again (for example "
           "ddrescue -d -r3 /dev/sdX card.img card.map) and list again.";
}

// Sectors of the first FAT that read but hold links no driver writes, taken from the second
// copy, which is sound there.
inline std::string FatGarbledText(uint64_t sectors) {
    return CountText(sectors, "sector", "sectors") + " of the first FAT " +
           (sectors == 1 ? "holds" : "hold") +
           " links no file system writes (to clusters the volume does not have), where the "
           "second copy of the FAT is sound; the second copy was used for " +
           (sectors == 1 ? "it." : "them.");
}

// An image read with ddrescue's mapfile, found beside it.
inline std::string MapfileUsedText(const std::string& mapfile) {
    return "The image is read with ddrescue's mapfile " + mapfile +
           ": the areas ddrescue did not rescue count as unreadable, and the files they touch "
           "are named.";
}
