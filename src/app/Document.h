#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/DriveProblems.h"
#include "app/PlatformCheck.h"
#include "app/VolumeDetection.h"
#include "recover/RecoverSource.h"
#include "scan/ScanRequest.h"
#include "scan/ScanState.h"
#include "seams/Clock.h"
#include "seams/MessageSink.h"
#include "seams/ScanDialogs.h"
#include "seams/Seams.h"
#include "volume/DriveTable.h"

struct AnyVolume;  // app/AnyVolume.h: the kinds, which nothing but the core needs to see
class RawDiskDevice;
struct VolumeDrive;

inline constexpr unsigned ID_DRIVE_A = 1129;  // drive commands 1129 (A:) to 1154 (Z:)
inline constexpr unsigned ID_DRIVE_Z = 1154;

constexpr unsigned DriveCommandId(char letter) {
    return ID_DRIVE_A + static_cast<unsigned>(letter - 'A');
}

// The letter of a drive command: its id less 40, in the low byte.
constexpr char LetterOfDriveCommand(unsigned commandId) {
    return static_cast<char>((commandId - 40) & 0xFF);
}
inline constexpr const char* VARNEL_WEB_SITE = "https://varnel.example.org/";

// The one document of the program: the state of the drive being examined and the scan options.
// It owns the raw disk device, the current volume and what its scan found from one drive
// command to the next. Qt-free: the command line and the desktop program share it; views and
// dialogs are reached through the hooks below and its seams.
class Document {
  public:
    explicit Document(MessageSink& messages,
                      std::optional<PlatformInfo> platform = CurrentPlatform());
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    ScanRequest scanRequest;  // what the next drive command scans with
    DriveTable driveTable;
    Seams seams;  // handed to every scan

    bool scanThrew = false;
    bool canRun = false;
    std::unique_ptr<RawDiskDevice> device;
    char driveLetter = 'C';
    bool noVolume = true;
    std::string titleText;

    // Hooks of the views: run at the start of every drive command (the tree forgets its shown
    // directory), after it (refill the views), and when the program must close.
    std::function<void()> onDriveCommandStart;
    std::function<void()> onRefreshViews;
    std::function<void()> closeMainWindow;
    std::function<void(bool)> onLongNamesChanged;  // the menu's check mark

    void OnDrive(unsigned commandId);
    void RefreshViews();
    void OnLongNames();
    void SetTitle(const std::string& title) { titleText = title; }
    void SetScanDialogs(ScanDialogs* dialogs) { seams.dialogs = dialogs; }
    void SetClock(Clock* clock) { seams.clock = clock; }

    // Calls f with the current volume, whichever kind it is, and returns what f returns; calls
    // otherwise() while there is none. f takes `auto&` (const in the const form). Defined in
    // app/AnyVolume.h, which a caller includes: f's body must see every member of every kind.
    template <class F, class Otherwise>
    decltype(auto) WithVolume(F&& f, Otherwise&& otherwise);
    template <class F, class Otherwise>
    decltype(auto) WithVolume(F&& f, Otherwise&& otherwise) const;

    // The entry list and found count of the current volume; nullptr and 0 while there is none.
    FoundEntryArray* CurrentEntries();
    const FoundEntryArray* CurrentEntries() const;
    int CurrentFoundCount() const;
    // The kind of the current volume as the front ends name it: "FAT12", "FAT16", "FAT32" or
    // "exFAT"; empty while there is none.
    std::string CurrentVolumeType() const;
    bool HasVolume() const { return CurrentEntries() != nullptr; }
    // The current volume when it is of kind `Volume`, else nullptr (app/AnyVolume.h).
    template <class Volume>
    Volume* VolumeAs();
    template <class Volume>
    const Volume* VolumeAs() const;
    // What the scan of the current volume found; nullptr while there is none.
    ScanState* Scanned() { return scan_.get(); }
    const ScanState* Scanned() const { return scan_.get(); }
    // The kFatType of the current volume's kind; 16 while there is none.
    int FatType() const;
    // What recovers from the current volume; one that recovers nothing while there is none.
    RecoverSource& Source();
    const RecoverSource& Source() const;
    // The binding of the drive being examined (an unbound one when the letter is not a drive's):
    // what a destination must not lie on.
    const DriveBinding& ScannedSource() const;

  private:
    template <class Self, class F, class Otherwise>
    static decltype(auto) WithVolumeOf(Self& self, F& f, Otherwise& otherwise);
    // Scans the drive as a volume of kind `Volume`, in place of any other; false when the
    // scan threw.
    template <class Volume>
    bool Construct();

    void ReleaseVolume();
    // The walk's own verdicts: a root that could not be read, directories left below the
    // depth limit.
    void ReportWalk();
    void ReportUnrescuedMetadata();
    // Each false when opening or scanning the volume threw.
    bool ScanDrive(VolumeKind kind);
    bool ScanFatDrive();
    bool ScanFat32Drive();
    bool ScanExfatDrive();
    void ReportOpening(const VolumeDrive& drive);
    void ShowMessage(const char* text) { seams.messages->Show(text, MB_ICONEXCLAMATION); }
    void ShowDriveMessage(DriveProblem problem, int lockResult = 0, uint64_t volumeBytes = 0);

    std::unique_ptr<AnyVolume> volume_;  // never null
    std::unique_ptr<ScanState> scan_;
    std::unique_ptr<RecoverSource> source_;
    NoRecoverSource noSource_;
    SilentScanDialogs silentDialogs_;
    SystemClock systemClock_;
};
