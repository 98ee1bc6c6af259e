#include "app/DriveProblems.h"

#include <cerrno>

#include "volume/HumanSize.h"
#include "volume/RawDisk.h"
#include "volume/SourceIdentity.h"
#include "volume/SourceProblems.h"

namespace {

constexpr uint64_t kBootSectorBytes = 512;

std::string NameOf(const DriveBinding& drive) {
    std::string name = drive.displayName.empty() ? drive.sourcePath : drive.displayName;
    if (drive.partition != 0) name += " (partition " + std::to_string(drive.partition) + ")";
    return name;
}

std::string AccessDetail(const DriveBinding& drive, int lockResult) {
    if (lockResult == EBUSY) {
        if (const auto mount = ReadWriteMountOf(drive)) {
            return MountedProblemText(NameOf(drive), *mount);
        }
        if (const auto writer = WriterOf(drive)) return WriterProblemText(NameOf(drive), *writer);
    }
    std::string text = OpenProblemText(
        drive.displayName.empty() ? drive.sourcePath : drive.displayName, lockResult);
    if (!drive.grantRefusal.empty()) text += "\n" + drive.grantRefusal;
    return text;
}

std::string BootSectorDetail(const DriveBinding& drive) {
    const SourceIdentity identity = IdentifyDrive(drive);
    const std::string name = NameOf(drive);
    if (identity.content == SourceContent::Unknown && identity.size < kBootSectorBytes) {
        return name + " ends after " + std::to_string(identity.size) +
               (identity.size == 1 ? " byte" : " bytes") + ", before the end of a boot sector";
    }
    if (identity.IsReadableFileSystem()) {
        const std::string fat = identity.type == "vfat" ? identity.TypeName() : "FAT";
        return name + ": the boot sector of this " + fat +
               " volume is damaged: its parameter block cannot be used";
    }
    return DescribeUnusableContent(name, identity);
}

std::string FatDetail(const DriveBinding& drive, uint64_t volumeBytes) {
    const SourceIdentity identity = IdentifyDrive(drive);
    if (volumeBytes != 0 && identity.size < volumeBytes) {
        return NameOf(drive) + " is truncated: it holds " + HumanSize(identity.size) + " of the " +
               HumanSize(volumeBytes) + " its boot sector gives the volume";
    }
    return NameOf(drive) + ": the FAT could not be read (a read error)";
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
            return BootSectorDetail(*drive);
        case DriveProblem::Fat:
            return FatDetail(*drive, volumeBytes);
    }
    return "";
}
