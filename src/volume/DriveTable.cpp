#include "volume/DriveTable.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "volume/BlockDevices.h"
#include "volume/DiskLayout.h"
#include "volume/DriveIdentity.h"
#include "volume/PartitionTable.h"
#include "volume/SourceFile.h"
#include "volume/SourceProblems.h"

namespace {

constexpr size_t kProbeBytes = 512;
constexpr uint32_t kImageTableUnit = 512;
constexpr uint8_t kLowestMediaByte = 0xF0;
using TakenLetters = std::array<bool, DRIVE_LETTER_COUNT>;

// A and B are the floppy letters; a floppy image takes the first free letter from A on, any
// other source the first free one from C on.
char FirstFree(const TakenLetters& taken, bool floppy) {
    for (char letter = floppy ? 'A' : 'C'; letter <= 'Z'; ++letter) {
        if (!taken[DriveIndexOf(letter)]) return letter;
    }
    return 0;
}

TakenLetters TakenOf(const DriveTable& table) {
    TakenLetters taken{};
    for (int i = 0; i < DRIVE_LETTER_COUNT; ++i) taken[i] = table.drives[i].letter != 0;
    return taken;
}

// The letter a volume of `identity` takes: its letter of an earlier run when that is free,
// else the first free one that no other volume had, else the first free one. A drive that is
// not there leaves its letter for when it comes back, as long as letters are left.
char ChooseLetter(const DriveTable& table, const TakenLetters& taken, const std::string& identity,
                  bool floppy) {
    TakenLetters kept = taken;
    for (int i = 0; i < DRIVE_LETTER_COUNT; ++i) {
        const std::string& earlier = table.earlierIdentities[static_cast<size_t>(i)];
        if (!identity.empty() && earlier == identity && !taken[static_cast<size_t>(i)])
            return static_cast<char>('A' + i);
        if (!earlier.empty()) kept[static_cast<size_t>(i)] = true;
    }
    const char unclaimed = FirstFree(kept, floppy);
    return unclaimed != 0 ? unclaimed : FirstFree(taken, floppy);
}

// What opening and reading the start of a source told.
struct SourceProbe {
    bool blockDevice = false;
    dev_t device = 0;
    uint64_t size = 0;
    bool hasTable = false;
    bool firstSectorIsFat = false;
    // The FAT partitions of its table, or the whole source (number 0, length 0 = to its end).
    std::vector<FatPartition> volumes;

    bool IsFloppyImage() const {
        return !blockDevice && !hasTable && size <= FLOPPY_IMAGE_MAX_BYTES;
    }
};

// Finds the volumes of an open source.
void ProbeOpened(const SourceFile& file, SourceProbe& probe) {
    probe.blockDevice = file.IsBlockDevice();
    probe.device = file.DeviceNumber();
    probe.size = file.Size();
    std::array<uint8_t, kProbeBytes> sector0{};
    if (file.ReadExact(0, sector0.size(), sector0.data())) {
        probe.firstSectorIsFat = LooksLikeFatBootSector(sector0.data());
        const uint32_t unit = probe.blockDevice ? file.LogicalSectorSize() : kImageTableUnit;
        const SourceReader read = [&file](uint64_t offset, size_t size, uint8_t* out) {
            return file.ReadExact(offset, size, out);
        };
        const PartitionTable table = ReadPartitionTable(sector0.data(), read, unit, probe.size);
        probe.hasTable = table.kind != PartitionTableKind::None;
        probe.volumes = table.fatPartitions;
    }
    // A source without a table is one volume even when its boot sector is damaged or
    // unreadable: the scan then says what is wrong with it.
    if (!probe.hasTable) probe.volumes.push_back({});
}

// Opens `path` read-only and finds its volumes. Returns 0 or the errno value of the open.
int ProbeSource(const std::string& path, SourceProbe& probe) {
    SourceFile file;
    if (const int error = file.Open(path); error != 0) return error;
    ProbeOpened(file, probe);
    return 0;
}

std::string AbsolutePath(const std::string& path) {
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
    return absolute.empty() ? path : absolute.string();
}

// Where a block-device volume lies on its whole disk, so that a disk bound through its table
// and the kernel's device of the same partition are known to be one volume.
struct VolumeIdentity {
    dev_t disk = 0;
    uint64_t offset = 0;
    bool operator==(const VolumeIdentity&) const = default;
};

VolumeIdentity IdentityOf(dev_t device, uint64_t offset) {
    const DiskPosition position = LocateOnDisk(device);
    return {position.disk, position.offset + offset};
}

bool IsBoundAlready(const DriveTable& table, const VolumeIdentity& identity) {
    for (const DriveBinding& binding : table.drives) {
        if (binding.letter == 0 || !binding.blockDevice || binding.vanished) continue;
        struct stat st {};
        if (stat(binding.sourcePath.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) continue;
        if (IdentityOf(st.st_rdev, binding.offset) == identity) return true;
    }
    return false;
}

// Assigns letters to every volume of the probe, all or none: the first to `letter` when it is
// given, the rest as ChooseLetter finds them for their identities.
std::vector<char> AssignLetters(const DriveTable& table, const SourceProbe& probe, char letter,
                                const std::string& path, const std::vector<std::string>& identities,
                                std::string& error) {
    TakenLetters taken = TakenOf(table);
    std::vector<char> letters;
    for (size_t i = 0; i < probe.volumes.size(); ++i) {
        const char next = (i == 0 && letter != 0)
                              ? letter
                              : ChooseLetter(table, taken, identities[i], probe.IsFloppyImage());
        if (next == 0) {
            error = "No free drive letter for " + path + ".";
            return {};
        }
        taken[DriveIndexOf(next)] = true;
        letters.push_back(next);
    }
    return letters;
}

bool ReadVolumeStart(const DriveBinding& binding, std::array<uint8_t, kProbeBytes>& out) {
    if (binding.length != 0 && binding.length < out.size()) return false;
    SourceFile file;
    return OpenDriveSource(binding, file) == 0 &&
           file.ReadExact(binding.offset, out.size(), out.data());
}

// Binds the volumes of a probed source, all or none; see AssignLetters.
std::vector<char> BindProbed(DriveTable& table, const SourceProbe& probe, const std::string& path,
                             char letter, std::string& error,
                             const std::shared_ptr<const SourceFile>& granted = nullptr) {
    if (probe.volumes.empty()) {
        error = path + " holds a partition table without a FAT partition.";
        return {};
    }
    const std::string sourcePath = AbsolutePath(path);
    std::vector<std::string> identities;
    for (const FatPartition& volume : probe.volumes)
        identities.push_back(DriveIdentity(sourcePath, probe.blockDevice, volume.offset));
    const std::vector<char> letters = AssignLetters(table, probe, letter, path, identities, error);
    const bool removable =
        probe.blockDevice ? IsRemovableDevice(probe.device) : probe.IsFloppyImage();
    for (size_t i = 0; i < letters.size(); ++i) {
        DriveBinding& binding = table.drives[DriveIndexOf(letters[i])];
        binding.letter = letters[i];
        binding.sourcePath = sourcePath;
        binding.displayName = path;
        binding.offset = probe.volumes[i].offset;
        binding.length = probe.volumes[i].length;
        binding.partition = probe.volumes[i].number;
        binding.blockDevice = probe.blockDevice;
        binding.removable = removable;
        binding.granted = granted;
        binding.identity = identities[i];
        binding.deviceStamp = probe.blockDevice ? DeviceStamp(probe.device) : "";
    }
    return letters;
}

// The open was refused for want of a right that root or a disk service has. Root refused is
// refused by the machine (a container's device rules), which no right or service changes.
bool IsMissingRight(int openError) {
    return (openError == EACCES || openError == EPERM) && geteuid() != 0;
}

// Lists a block device that the user may not open, so that its drive can say why. A disk
// with partitions is listed as its partitions; udev's word that it holds another file system
// leaves it out.
void BindLocked(DriveTable& table, const std::string& path, int openError) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return;
    if (!PartitionsOf(st.st_rdev).empty()) return;
    const std::string type = UdevProperty(st.st_rdev, "ID_FS_TYPE");
    if (!type.empty() && type != "vfat" && type != "exfat") return;
    if (IsBoundAlready(table, IdentityOf(st.st_rdev, 0))) return;
    const std::string identity = DriveIdentity(path, true, 0);
    const char letter = ChooseLetter(table, TakenOf(table), identity, false);
    if (letter == 0) return;
    DriveBinding& binding = table.drives[DriveIndexOf(letter)];
    binding = DriveBinding{};
    binding.letter = letter;
    binding.sourcePath = path;
    binding.displayName = path;
    binding.blockDevice = true;
    binding.removable = IsRemovableDevice(st.st_rdev);
    binding.openError = openError;
    binding.identity = identity;
    binding.deviceStamp = DeviceStamp(st.st_rdev);
}

// The stamp of the device now behind the binding's path; "" when there is none.
std::string CurrentStamp(const DriveBinding& binding) {
    struct stat st {};
    if (stat(binding.sourcePath.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return "";
    return DeviceStamp(st.st_rdev);
}

// The start-up scan binds a device only when it visibly holds FAT, and leaves out what is
// bound already: a disk bound through its table shows up again as its partition devices.
void KeepNewFatVolumes(const DriveTable& table, SourceProbe& probe) {
    if (!probe.hasTable && !probe.firstSectorIsFat) probe.volumes.clear();
    std::erase_if(probe.volumes, [&](const FatPartition& volume) {
        return IsBoundAlready(table, IdentityOf(probe.device, volume.offset));
    });
}

}  // namespace

std::vector<char> DriveTable::BindSource(const std::string& path, char letter, std::string& error) {
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (letter != 0 && !IsDriveLetter(letter)) {
        error = std::string("'") + letter + "' is not a drive letter (A to Z).";
        return {};
    }
    if (letter != 0 && drives[DriveIndexOf(letter)].letter != 0) {
        error = std::string("Drive ") + letter + ": is already bound to " +
                drives[DriveIndexOf(letter)].sourcePath + ".";
        return {};
    }
    SourceProbe probe;
    if (const int openError = ProbeSource(path, probe); openError != 0) {
        error = OpenProblemText(path, openError);
        return {};
    }
    return BindProbed(*this, probe, path, letter, error);
}

void DriveTable::BindBlockDevices() {
    for (const BlockDeviceEntry& entry : ListBlockDevices()) {
        SourceProbe probe;
        const int openError = ProbeSource(entry.devicePath, probe);
        if (IsMissingRight(openError)) BindLocked(*this, entry.devicePath, openError);
        if (openError != 0 || !probe.blockDevice) continue;
        KeepNewFatVolumes(*this, probe);
        if (probe.volumes.empty()) continue;
        std::string ignored;
        BindProbed(*this, probe, entry.devicePath, 0, ignored);
    }
}

bool DriveTable::SyncBlockDevices(char inUse) {
    bool changed = false;
    for (DriveBinding& binding : drives) {
        if (binding.letter == 0 || !binding.blockDevice) continue;
        const bool gone = binding.vanished || CurrentStamp(binding) != binding.deviceStamp;
        if (!gone) continue;
        if (binding.letter != inUse) {
            binding = DriveBinding{};
            changed = true;
        } else if (!binding.vanished) {
            binding.vanished = true;
            changed = true;
        }
    }
    const size_t before = Bound().size();
    BindBlockDevices();
    return changed || Bound().size() != before;
}

std::vector<char> DriveTable::BindGranted(char letter, SourceFile&& file, std::string& error) {
    if (Find(letter) == nullptr) {
        error = std::string("Drive ") + letter + ": is not bound.";
        return {};
    }
    DriveBinding& slot = drives[DriveIndexOf(letter)];
    const DriveBinding before = slot;
    slot = DriveBinding{};
    SourceProbe probe;
    ProbeOpened(file, probe);
    const auto granted = std::make_shared<const SourceFile>(std::move(file));
    const std::vector<char> letters =
        BindProbed(*this, probe, before.sourcePath, letter, error, granted);
    if (letters.empty()) slot = before;
    return letters;
}

int OpenDriveSource(const DriveBinding& binding, SourceFile& file) {
    return binding.granted ? binding.granted->Duplicate(file) : file.Open(binding.sourcePath);
}

const DriveBinding* DriveTable::Find(char letter) const {
    if (!IsDriveLetter(letter) || drives[DriveIndexOf(letter)].letter == 0) return nullptr;
    return &drives[DriveIndexOf(letter)];
}

std::vector<DriveBinding> DriveTable::Bound() const {
    std::vector<DriveBinding> out;
    for (const DriveBinding& binding : drives) {
        if (binding.letter != 0) out.push_back(binding);
    }
    return out;
}

std::array<std::string, DRIVE_LETTER_COUNT> DriveTable::IdentitiesToRemember() const {
    std::array<std::string, DRIVE_LETTER_COUNT> remembered = earlierIdentities;
    for (int i = 0; i < DRIVE_LETTER_COUNT; ++i) {
        const DriveBinding& binding = drives[i];
        if (binding.letter == 0 || binding.identity.empty()) continue;
        // One letter per identity: a volume that moved leaves its old letter.
        for (std::string& earlier : remembered)
            if (earlier == binding.identity) earlier.clear();
        remembered[static_cast<size_t>(i)] = binding.identity;
    }
    return remembered;
}

char DriveTable::NextFreeLetter(bool floppy) const {
    return FirstFree(TakenOf(*this), floppy);
}

int DriveTable::GetDriveType(char letter) const {
    const DriveBinding* binding = Find(letter);
    if (binding == nullptr) return DRIVE_NO_ROOT_DIR;
    return binding->removable ? DRIVE_REMOVABLE : DRIVE_FIXED;
}

std::string DriveTable::GetFileSystemName(char letter) const {
    const DriveBinding* binding = Find(letter);
    std::array<uint8_t, kProbeBytes> sector{};
    if (binding == nullptr || !ReadVolumeStart(*binding, sector)) return "";
    const bool signature = sector[BOOT_SIGNATURE] == 0x55 && sector[BOOT_SIGNATURE + 1] == 0xAA;
    return signature && sector[BPB_MEDIA] >= kLowestMediaByte ? "FAT" : "";
}
