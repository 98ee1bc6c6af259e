/*
 * Builds the text shown for a drive that was refused, or whose source ends before its volume does.
 * DriveProblemMessage joins a headline from HeadlineOf, the line from DriveProblemDetail and,
 * where the reads failed, the advice for a failing card. Nothing is kept between these steps:
 * headline and detail each examine the source again, so they agree only while it stays the same.
 * Both ask the rescue map about the boot sector before they identify the content.
 */
#include "app/DriveProblems.h"

#include <algorithm>
#include <cerrno>

#include "seams/MessageTexts.h"
#include "volume/HumanSize.h"
#include "volume/RawDisk.h"
#include "volume/RescueMap.h"
#include "volume/SourceFile.h"
#include "volume/SourceIdentity.h"
#include "volume/SourceProblems.h"

namespace {

// Both the length looked up in the rescue map and the unit in which the unrescued sector is
// numbered, whatever sector size the volume uses.
constexpr uint64_t kBootSectorBytes = 512;

// Partition 2 of "/dev/sdb" without a display name gives "/dev/sdb (partition 2)"; partition 0
// adds no suffix.
std::string NameOf(const DriveBinding& drive) {
    std::string name = drive.displayName.empty() ? drive.sourcePath : drive.displayName;
    if (drive.partition != 0) name += " (partition " + std::to_string(drive.partition) + ")";
    return name;
}

// For EBUSY a read-write mount is looked for first, then a writer. When neither turns up, the text
// falls back to the one for the error code, as for every other lock result.
std::string AccessDetail(const DriveBinding& drive, int lockResult) {
    if (lockResult == EBUSY) {
        if (const auto mount = ReadWriteMountOf(drive)) {
            return MountedProblemText(NameOf(drive), *mount);
        }
        if (const auto writer = WriterOf(drive)) return WriterProblemText(NameOf(drive), *writer);
    }
    std::string text = OpenProblemText(
        drive.displayName.empty() ? drive.sourcePath : drive.displayName, lockResult);
    // Set apart on its own line, so the reason for the open error stays readable without it.
    if (!drive.grantRefusal.empty()) text += "\n" + drive.grantRefusal;
    return text;
}

// The image holds zeros where ddrescue's mapfile says the boot sector was not rescued: what
// they look like says nothing of the card.
bool BootSectorNotRescued(const DriveBinding& drive) {
    return drive.rescueMap != nullptr && !drive.rescueMap->Rescued(drive.offset, kBootSectorBytes);
}

std::string BootSectorDetail(const DriveBinding& drive) {
    const std::string name = NameOf(drive);
    // This test has to precede IdentifyDrive, which would otherwise judge the zeros that stand in
    // for the lost sector. The number counts from the start of the source: an offset of 1048576
    // gives sector 2048.
    if (BootSectorNotRescued(drive))
        return name + ": the boot sector's sector " +
               std::to_string(drive.offset / kBootSectorBytes) + " was not rescued";
    const SourceIdentity identity = IdentifyDrive(drive);
    // Too short a source explains unknown content better than the general text below. A size of
    // 512 or more goes on to the next cases.
    if (identity.content == SourceContent::Unknown && identity.size < kBootSectorBytes) {
        return name + " ends after " + CountText(identity.size, "byte", "bytes") +
               ", before the end of a boot sector";
    }
    // The type is still recognised although the boot sector was refused, so the message speaks of
    // damage and not of a foreign format.
    if (identity.IsReadableFileSystem()) {
        const std::string fat = identity.type == "vfat" ? identity.TypeName() : "FAT";
        return name + ": the boot sector of this " + fat +
               " volume is damaged: its parameter block cannot be used";
    }
    return DescribeUnusableContent(name, identity);
}

// The bytes of the volume's range that the source holds: less than the boot sector gives where
// an image was cut short; 0 when its size is not known. Only the size is asked: the scan should
// not wait for a probe of what a slow card holds.
uint64_t HeldBytes(const DriveBinding& drive) {
    SourceFile file;
    if (OpenDriveSource(drive, file) != 0) return 0;
    // The comparison keeps the unsigned subtraction from wrapping when the offset lies past the
    // end. With a source of 10 MiB, an offset of 1 MiB and a length of 20 MiB, 9 MiB are held; a
    // length of 0 sets no bound.
    const uint64_t available = file.Size() > drive.offset ? file.Size() - drive.offset : 0;
    return drive.length != 0 ? std::min(drive.length, available) : available;
}

// A 0 on either side means the size is unknown, and then the drive does not count as truncated.
bool Truncated(const DriveBinding& drive, uint64_t volumeBytes) {
    const uint64_t held = HeldBytes(drive);
    return volumeBytes != 0 && held != 0 && held < volumeBytes;
}

std::string TruncatedText(const DriveBinding& drive, uint64_t volumeBytes) {
    return NameOf(drive) + " is truncated: it holds " + HumanSize(HeldBytes(drive)) + " of the " +
           HumanSize(volumeBytes) + " its boot sector gives the volume";
}

// A source that ends too early is the likelier cause of a failed FAT read, so it is ruled out
// before a read error is named.
std::string FatDetail(const DriveBinding& drive, uint64_t volumeBytes) {
    if (Truncated(drive, volumeBytes)) return TruncatedText(drive, volumeBytes);
    return NameOf(drive) + ": the FAT could not be read (a read error)";
}

const char* AccessHeadline(int lockResult) {
    if (lockResult == EBUSY) return TEXT_DRIVE_IN_USE;
    if (lockResult == EACCES || lockResult == EPERM) return TEXT_DRIVE_NOT_PERMITTED;
    return TEXT_DRIVE_NOT_OPENED;
}

// The first line of a refusal, and whether the drive failed its reads.
struct Headline {
    const char* text;
    bool failingReads = false;
};

// `drive` is null when the letter has no binding; the headline then comes from the problem alone,
// and failingReads stays false.
Headline HeadlineOf(const DriveBinding* drive, DriveProblem problem, int lockResult,
                    uint64_t volumeBytes) {
    switch (problem) {
        case DriveProblem::Access:
            return {AccessHeadline(lockResult)};
        case DriveProblem::BootSector:
        case DriveProblem::BootSectorInvalid: {
            if (drive == nullptr) return {TEXT_BOOT_SECTOR_UNREADABLE};
            // As in BootSectorDetail, the map comes before the content, so that headline and
            // detail tell the same story.
            if (BootSectorNotRescued(*drive)) return {TEXT_BOOT_SECTOR_UNREADABLE, true};
            const SourceIdentity identity = IdentifyDrive(*drive);
            if (identity.content == SourceContent::Unreadable)
                return {TEXT_BOOT_SECTOR_UNREADABLE, true};
            if (identity.IsReadableFileSystem()) return {TEXT_BOOT_SECTOR_DAMAGED};
            return {TEXT_NO_VOLUME};
        }
        case DriveProblem::Fat:
            // Reads past the end of a cut-short image say nothing about the device, so such a
            // source does not get the advice for a failing card.
            return {TEXT_FAT_UNREADABLE, drive != nullptr && !Truncated(*drive, volumeBytes)};
        case DriveProblem::Bitmap:
            return {TEXT_BITMAP_UNREADABLE};
    }
    return {TEXT_DRIVE_NOT_OPENED};
}

}  // namespace

std::string DriveProblemDetail(const DriveTable& table, char letter, DriveProblem problem,
                               int lockResult, uint64_t volumeBytes) {
    const DriveBinding* drive = table.Find(letter);
    if (drive == nullptr) return "";
    switch (problem) {
        case DriveProblem::Access:
            return AccessDetail(*drive, lockResult);
        case DriveProblem::BootSector:
        case DriveProblem::BootSectorInvalid:
            return BootSectorDetail(*drive);
        case DriveProblem::Fat:
            return FatDetail(*drive, volumeBytes);
        case DriveProblem::Bitmap:
            return "";
    }
    return "";
}

// With volumeBytes 0 there is nothing to compare against, and the note stays empty.
std::string TruncatedSourceNote(const DriveTable& table, char letter, uint64_t volumeBytes) {
    const DriveBinding* drive = table.Find(letter);
    if (drive == nullptr || !Truncated(*drive, volumeBytes)) return "";
    return TruncatedText(*drive, volumeBytes) +
           "; nothing past its end can be read, so files that lie there come out incomplete";
}

std::string DriveProblemMessage(const DriveTable& table, char letter, DriveProblem problem,
                                int lockResult, uint64_t volumeBytes) {
    const Headline headline = HeadlineOf(table.Find(letter), problem, lockResult, volumeBytes);
    std::string text = headline.text;
    const std::string detail = DriveProblemDetail(table, letter, problem, lockResult, volumeBytes);
    // The detail is empty for an unbound letter and for the bitmap, and the headline then ends
    // without a line break.
    if (!detail.empty()) text += "\n" + detail;
    if (headline.failingReads) {
        const DriveBinding* drive = table.Find(letter);
        text += "\n" + std::string(TEXT_FAILING_DEVICE) +
                " To rescue what the recovery needs first:\n" +
                FailingCardCommandsText(drive != nullptr ? drive->sourcePath : "");
    }
    return text;
}
