#pragma once

#include <cstdint>
#include <string>

class DriveTable;

// What stopped the drive command on a drive, as its volume's status flags tell it.
enum class DriveProblem {
    Access,             // lockResult: the source could not be opened, or is mounted read-write
    BootSector,         // bootSectorFailed: the boot sector could not be read
    BootSectorInvalid,  // bootSectorInvalid: it was read and describes no volume
    Fat,                // fatFailed on a FAT volume
    Bitmap,             // fatFailed on an exFAT volume: its allocation bitmap
};

// The line the drive command adds below its message: the source's name and what it holds or
// what is in the way ("card.img: this is an NTFS volume; Varnel reads FAT12, FAT16 and
// FAT32", "/dev/sdb1 is mounted read-write on /media/card: unmount it first ..."). `lockResult`
// is the errno value of the refused lock; `volumeBytes` the size the boot sector gives the
// volume (0 when unknown). Empty when there is nothing to add.
std::string DriveProblemDetail(const DriveTable& table, char letter, DriveProblem problem,
                               int lockResult, uint64_t volumeBytes);

// The note of a drive whose source ends before its volume does (an image whose copy stopped
// early), read all the same: how much it holds of what its boot sector gives, and that what lies
// past the end cannot be recovered whole. Empty when the source holds the whole volume.
std::string TruncatedSourceNote(const DriveTable& table, char letter, uint64_t volumeBytes);

// The whole message of a refused drive: what is the matter (one line from the message table),
// the detail above, and for a drive that does not answer its reads the advice for a failing
// card (another reader, a copy with ddrescue).
std::string DriveProblemMessage(const DriveTable& table, char letter, DriveProblem problem,
                                int lockResult, uint64_t volumeBytes);
