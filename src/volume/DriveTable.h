#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "volume/DriveLetters.h"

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
};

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

    // Binds the readable block devices under /sys/class/block that hold FAT volumes.
    void BindBlockDevices();

    const DriveBinding* Find(char letter) const;
    std::vector<DriveBinding> Bound() const;  // in letter order
    char NextFreeLetter(bool floppy) const;

    // The desktop's drive query: DRIVE_REMOVABLE, DRIVE_FIXED or DRIVE_NO_ROOT_DIR.
    int GetDriveType(char letter) const;
    // File-system name of the floppy test: "FAT" when sector 0 ends in 0x55 0xAA and its
    // media byte is 0xF0 or above, else "".
    std::string GetFileSystemName(char letter) const;

    DriveBinding drives[DRIVE_LETTER_COUNT];
};
