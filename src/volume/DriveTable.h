#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "volume/DriveLetters.h"

class RescueMap;
class SourceFile;

// Drive types, as the desktop's drive query reports them.
inline constexpr int DRIVE_NO_ROOT_DIR = 1;
inline constexpr int DRIVE_REMOVABLE = 2;
inline constexpr int DRIVE_FIXED = 3;

// Images up to this size are floppies: they take A: or B: and count as removable.
inline constexpr uint64_t FLOPPY_IMAGE_MAX_BYTES = 2949120;

// One drive letter bound to a FAT volume: a whole image or block device, or one FAT
// partition inside it, read at its byte offset.
struct DriveBinding {
    char letter = 0;         // 'A'..'Z'; 0 = unbound
    std::string sourcePath;  // image file or block device, absolute
    uint64_t offset = 0;     // byte offset of the volume inside the source
    uint64_t length = 0;     // bytes of the volume (0 = up to the end of the source)
    int partition = 0;       // partition number in the source's table, 0 = no table
    bool blockDevice = false;
    bool removable = false;
    std::string displayName{};  // the source as the user named it ("card.img"), for messages
    // What the volume is across runs (DriveIdentity), by which it keeps its letter.
    std::string identity{};
    // A device the user may not open: the errno value (EACCES, EPERM) of the open that the
    // device scan tried. Such a drive is listed all the same, so that the user learns why it
    // cannot be read; 0 for every other drive.
    int openError = 0;
    // The source as someone who may open it (the desktop's disk service) opened it for
    // Varnel, read-only: every read of the drive goes through a copy of this descriptor
    // instead of the path. Empty for a source Varnel opens itself.
    std::shared_ptr<const SourceFile> granted{};
    // Why the disk service did not open the device, when it was asked and refused.
    std::string grantRefusal{};
    // A block device's DeviceStamp when it was bound: a device that no longer has it is gone.
    std::string deviceStamp{};
    // The device went while its scan was on screen: the drive stays until another is scanned.
    bool vanished = false;
    // The ddrescue mapfile of an image: what it does not mark rescued is unreadable, unread.
    std::shared_ptr<const RescueMap> rescueMap{};
};

// Opens the drive's source read-only: a copy of its granted descriptor, else its path.
// Returns 0 or the errno value.
int OpenDriveSource(const DriveBinding& binding, SourceFile& file);

// The letters A: to Z: and what each is bound to. Owned by the front end (through the
// document); the raw disk device reads through it. Nothing here ever opens a source for
// writing.
class DriveTable {
  public:
    // Binds every FAT volume of `path` (one, or one per FAT partition of an MBR/GPT table).
    // `letter` 0 takes the next free letter(s); a given letter binds the first volume to it
    // and further partitions to the next free letters. Returns the letters bound; empty with
    // `error` set when the source cannot be read or holds no FAT volume.
    std::vector<char> BindSource(const std::string& path, char letter, std::string& error);

    // Binds the readable block devices under /sys/class/block that hold FAT volumes, and the
    // ones a user other than root may not open (see DriveBinding::openError) unless the udev
    // database says they hold a file system Varnel does not read. A locked disk with
    // partitions is listed as its partitions.
    void BindBlockDevices();

    // Follows the block devices as they come and go: unbinds the drives whose device is gone
    // or holds another medium, except `inUse` (the drive whose scan is on screen, 0 for none),
    // which is marked vanished instead, and binds the devices that came (BindBlockDevices).
    // Images are left alone. Returns whether any drive came or went.
    bool SyncBlockDevices(char inUse);

    // Binds the volumes of `file`, which someone who may opened in place of the drive at
    // `letter`, to that letter (and further partitions to the next free ones); see
    // BindSource. On failure the drive stays as it was.
    std::vector<char> BindGranted(char letter, SourceFile&& file, std::string& error);

    const DriveBinding* Find(char letter) const;
    std::vector<DriveBinding> Bound() const;  // in letter order
    char NextFreeLetter(bool floppy) const;

    // The desktop's drive query: DRIVE_REMOVABLE, DRIVE_FIXED or DRIVE_NO_ROOT_DIR.
    int GetDriveType(char letter) const;
    // File-system name of the floppy test: "FAT" when sector 0 ends in 0x55 0xAA and its
    // media byte is 0xF0 or above, else "".
    std::string GetFileSystemName(char letter) const;

    // The identity each letter had in earlier runs, as the front end remembers it: a volume of
    // that identity takes its letter back when the letter is free, and another takes the
    // letter only when every other one is taken. All empty unless the front end fills them.
    std::array<std::string, DRIVE_LETTER_COUNT> earlierIdentities{};
    // What to remember for the next run: each bound letter's identity, else its earlier one.
    std::array<std::string, DRIVE_LETTER_COUNT> IdentitiesToRemember() const;

    DriveBinding drives[DRIVE_LETTER_COUNT];
};
