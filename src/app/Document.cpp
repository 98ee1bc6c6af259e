#include "app/Document.h"

#include <cctype>
#include <type_traits>
#include <utility>

#include "app/AnyVolume.h"
#include "app/DriveProblems.h"
#include "app/UnrescuedMetadata.h"
#include "exfat/ExfatFileLayout.h"
#include "exfat/ExfatRecovery.h"
#include "exfat/ExfatVolume.h"
#include "fat/Fat32Volume.h"
#include "fat/FatVolume.h"
#include "seams/MessageTexts.h"
#include "volume/DriveLetters.h"
#include "volume/RawDisk.h"
#include "volume/SourceSnapshot.h"

Document::Document(MessageSink& messages, std::optional<PlatformInfo> platform)
    : volume_(std::make_unique<AnyVolume>()) {
    scanRequest.showProgress = true;
    seams.messages = &messages;
    seams.dialogs = &silentDialogs_;
    seams.clock = &systemClock_;
    canRun = PlatformCheck(platform, messages, VARNEL_WEB_SITE);
}

Document::~Document() {
    ReleaseVolume();
}

const FoundEntryArray* Document::CurrentEntries() const {
    if (noVolume || !scan_) return nullptr;
    return &scan_->entries;
}

FoundEntryArray* Document::CurrentEntries() {
    return const_cast<FoundEntryArray*>(std::as_const(*this).CurrentEntries());
}

int Document::CurrentFoundCount() const {
    if (!HasVolume()) return 0;
    return scan_->foundCount;
}

std::string Document::CurrentVolumeType() const {
    return WithVolume([](const auto& volume) -> std::string { return volume.FileSystemName(); },
                      [] { return std::string(); });
}

const DriveBinding& Document::ScannedSource() const {
    static const DriveBinding none;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(driveLetter)));
    return IsDriveLetter(letter) ? driveTable.drives[DriveIndexOf(letter)] : none;
}

RecoverSource& Document::Source() {
    if (source_) return *source_;
    return noSource_;
}

const RecoverSource& Document::Source() const {
    if (source_) return *source_;
    return noSource_;
}

void Document::ReleaseVolume() {
    if (noVolume) return;
    source_.reset();
    scan_.reset();
    volume_->emplace<std::monostate>();
    device.reset();
}

// Opened on the drive command's device, then scanned, in place of any volume before. When
// either throws, the program is closed, as a half-built scan cannot be trusted.
template <class Volume>
bool Document::Construct() {
    scan_.reset();
    volume_->emplace<std::monostate>();
    try {
        scan_ = Scan(volume_->emplace<Volume>(driveLetter, device.get()), scanRequest, seams);
        return true;
    } catch (...) {  // bad_alloc on a damaged volume above all
        scan_.reset();
        volume_->emplace<std::monostate>();
        scanThrew = true;
        device->Unlock(driveLetter);
        seams.messages->Show(TEXT_SCAN_FAILED, MB_ICONEXCLAMATION);
        if (closeMainWindow) closeMainWindow();
        return false;
    }
}

int Document::FatType() const {
    return WithVolume(
        [](const auto& volume) { return std::remove_cvref_t<decltype(volume)>::kFatType; },
        [] { return FatVolume::kFatType; });
}

void Document::OnDrive(unsigned commandId) {
    if (onDriveCommandStart) onDriveCommandStart();
    driveLetter = LetterOfDriveCommand(commandId);
    ReleaseVolume();
    noVolume = false;
    const DriveBinding* binding = driveTable.Find(driveLetter);
    const SourceSnapshot before = binding ? TakeSourceSnapshot(*binding) : SourceSnapshot{};
    // A constructor that threw has closed the program: no title, no views.
    device = std::make_unique<RawDiskDevice>(driveTable);
    if (!ScanDrive(DetectVolumeKind(*device, driveLetter))) return;
    source_ = WithVolume(
        [](auto& volume) -> std::unique_ptr<RecoverSource> {
            using Volume = std::remove_cvref_t<decltype(volume)>;
            return std::make_unique<VolumeRecoverSource<Volume>>(volume);
        },
        [] { return std::unique_ptr<RecoverSource>(); });
    ReportWalk();
    // The scan read a source that changed under it: its result belongs to no disk. A device
    // that stopped answering gives no snapshot either; that has been said already.
    if (before.taken && binding != nullptr && !device->StoppedAnswering(driveLetter) &&
        !(TakeSourceSnapshot(*binding) == before))
        ShowMessage(TEXT_DISK_CHANGED);

    std::string title = "Drive X ";
    title[6] = driveLetter;
    SetTitle(title);
    if (!scanThrew) RefreshViews();
}

bool Document::ScanDrive(VolumeKind kind) {
    switch (kind) {
        case VolumeKind::Exfat:
            return ScanExfatDrive();
        case VolumeKind::Fat32:
            return ScanFat32Drive();
        case VolumeKind::Fat:
            break;
    }
    return ScanFatDrive();
}

bool Document::ScanFatDrive() {
    if (!Construct<FatVolume>()) return false;

    FatVolume& fat = *VolumeAs<FatVolume>();
    const uint64_t fatBytes = uint64_t{fat.totalSectors} * fat.bytesPerSector;
    ReportOpening(fat);
    if (fat.fatFailed) {
        ShowDriveMessage(DriveProblem::Fat, 0, fatBytes);
    }

    // The drive turned FAT32 since it was asked: its own kind of volume reads it.
    if (fat.isFat32) return ScanFat32Drive();
    return true;
}

bool Document::ScanFat32Drive() {
    if (!Construct<Fat32Volume>()) return false;
    const Fat32Volume& fat32 = *VolumeAs<Fat32Volume>();
    if (!fat32.isFat32) ShowMessage("Error: Code 1");
    ReportOpening(fat32);
    if (fat32.fatReadErrors >= Fat32Volume::FAT_READ_ERRORS_TO_GIVE_UP)
        ShowDriveMessage(DriveProblem::Fat);
    return true;
}

bool Document::ScanExfatDrive() {
    if (!Construct<ExfatVolume>()) return false;
    const ExfatVolume& exfat = *VolumeAs<ExfatVolume>();
    ReportOpening(exfat);
    if (exfat.fatFailed) ShowDriveMessage(DriveProblem::Bitmap);
    if (exfat.upcaseFallback == 2)
        seams.messages->Show(TEXT_UPCASE_NOT_FITTING, MB_ICONINFORMATION);
    return true;
}

// What opening left to say, the same on every kind: the drive could not be had, its boot
// sector could not be read or describes no volume.
void Document::ReportOpening(const VolumeDrive& drive) {
    if (drive.lockResult != 0) ShowDriveMessage(DriveProblem::Access, drive.lockResult);
    if (drive.bootSectorFailed) ShowDriveMessage(DriveProblem::BootSector);
    if (drive.bootSectorInvalid) ShowDriveMessage(DriveProblem::BootSectorInvalid);
}

// What is the matter first, then the source's name and what is wrong with it, so that the
// user learns what the drive holds and what to do.
void Document::ShowDriveMessage(DriveProblem problem, int lockResult, uint64_t volumeBytes) {
    seams.messages->Show(
        DriveProblemMessage(driveTable, driveLetter, problem, lockResult, volumeBytes),
        MB_ICONEXCLAMATION);
}

void Document::ReportWalk() {
    if (!scan_) return;
    if (scan_->rootFailed) ShowMessage(TEXT_ROOT_UNREADABLE);
    if (scan_->depthLimitReached) seams.messages->Show(TEXT_DEPTH_LIMIT, MB_ICONINFORMATION);
    const int32_t mended = WithVolume(
        [](const auto& volume) { return volume.fatSectorsFromSecondCopy; }, [] { return 0; });
    if (mended > 0) seams.messages->Show(FatFromSecondCopyText(mended), MB_ICONINFORMATION);
    const int32_t garbled =
        WithVolume([](const auto& volume) { return volume.fatSectorsGarbled; }, [] { return 0; });
    if (garbled > 0) seams.messages->Show(FatGarbledText(garbled), MB_ICONINFORMATION);
    ReportUnrescuedMetadata();
    // A drive that was refused has said what is the matter, and a FAT that could not be read
    // has named the cut already.
    const uint64_t volumeBytes = WithVolume(
        [](const auto& volume) {
            if (volume.lockResult != 0 || volume.bootSectorFailed || volume.bootSectorInvalid)
                return uint64_t{0};
            if constexpr (requires { volume.fatFailed; })
                if (volume.fatFailed != 0) return uint64_t{0};
            return uint64_t{volume.totalSectors} * volume.bytesPerSector;
        },
        [] { return uint64_t{0}; });
    const std::string cut = TruncatedSourceNote(driveTable, driveLetter, volumeBytes);
    if (!cut.empty()) seams.messages->Show(cut, MB_ICONINFORMATION);
    // Every read after the device stopped failed at once: what was not read by then is missing.
    if (device != nullptr && device->StoppedAnswering(driveLetter)) {
        const DriveBinding* binding = driveTable.Find(driveLetter);
        seams.messages->Show(ScanDeviceStoppedText(binding != nullptr ? binding->sourcePath : ""),
                             MB_ICONEXCLAMATION);
    }
    if (!scan_->unreadableDirectories.empty())
        seams.messages->Show(UnreadableDirectoriesText(scan_->unreadableDirectories),
                             MB_ICONINFORMATION);
}

// An image read with ddrescue's mapfile: the structures the listing read where ddrescue did
// not rescue them are named, since their zeros are the image's and not the card's.
void Document::ReportUnrescuedMetadata() {
    const DriveBinding* binding = driveTable.Find(driveLetter);
    const ReadExtents* asked = device != nullptr ? device->Asked(driveLetter) : nullptr;
    if (binding == nullptr || binding->rescueMap == nullptr || asked == nullptr) return;
    const std::vector<std::string> lines = WithVolume(
        [&](const auto& volume) {
            return UnrescuedMetadataLines(MetadataRegionsOf(volume), volume.bytesPerSector,
                                          volume.SourceOffset(), *binding->rescueMap, *asked);
        },
        [] { return std::vector<std::string>{}; });
    if (!lines.empty()) seams.messages->Show(UnrescuedMetadataText(lines), MB_ICONINFORMATION);
}

void Document::RefreshViews() {
    if (onRefreshViews) onRefreshViews();
}

void Document::OnLongNames() {
    scanRequest.longNames = !scanRequest.longNames;
    if (onLongNamesChanged) onLongNamesChanged(scanRequest.longNames);
}
