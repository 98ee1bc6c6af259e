#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "app/DriveProblems.h"
#include "app/PlatformCheck.h"
#include "recover/RecoverSource.h"
#include "scan/ScanRequest.h"
#include "seams/Clock.h"
#include "seams/MessageSink.h"
#include "seams/ScanDialogs.h"
#include "seams/Seams.h"
// Whole classes, not declarations: WithVolume hands each of them to the caller's function,
// whose body must see every member of every kind.
#include "exfat/ExfatVolume.h"
#include "fat/Fat32Volume.h"
#include "fat/FatVolume.h"
#include "volume/DriveTable.h"

class RawDiskDevice;

// The document's m_nFatType while it holds an exFAT volume (ExfatVolume::kFatType).
inline constexpr int EXFAT_FAT_TYPE = 64;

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
// It owns the current volume object and the raw disk device from one drive command to the
// next. Qt-free: the command line and the desktop program share it; views and dialogs are
// reached through the hooks below and its seams.
class CDaoViewDoc {
  public:
    explicit CDaoViewDoc(MessageSink& messages,
                         std::optional<PlatformInfo> platform = CurrentPlatform());
    ~CDaoViewDoc();
    CDaoViewDoc(const CDaoViewDoc&) = delete;
    CDaoViewDoc& operator=(const CDaoViewDoc&) = delete;

    ScanRequest scanRequest;  // what the next drive command scans with
    DriveTable m_driveTable;
    Seams seams;  // handed to every scan

    bool m_bException = false;
    bool m_bCanRun = false;
    std::unique_ptr<RawDiskDevice> m_hDevice;
    char m_chDrive = 'C';
    std::unique_ptr<FatVolume> m_pFatVolume;
    std::unique_ptr<Fat32Volume> m_pFat32Volume;
    std::unique_ptr<ExfatVolume> m_pExfatVolume;
    int m_nFatType = 16;
    bool m_bNoVolume = true;
    std::string m_strTitle;

    // Hooks of the views: run at the start of every drive command (the tree forgets its shown
    // directory), after it (refill the views), and when the program must close.
    std::function<void()> m_onDriveCommandStart;
    std::function<void()> m_onRefreshViews;
    std::function<void()> m_closeMainWindow;
    std::function<void(bool)> m_onLongNamesChanged;  // the menu's check mark

    void OnDrive(unsigned commandId);
    void RefreshViews();
    void OnLongNames();
    void SetTitle(const std::string& title) { m_strTitle = title; }
    void SetScanDialogs(ScanDialogs* dialogs) { seams.dialogs = dialogs; }
    void SetClock(Clock* clock) { seams.clock = clock; }

    // Calls f with the current volume, whichever kind it is, and returns what f returns; calls
    // otherwise() while there is none. The one place that reads m_nFatType to choose: a new
    // kind of volume adds its branch here. f takes `auto&` (const in the const form).
    template <class F, class Otherwise>
    decltype(auto) WithVolume(F&& f, Otherwise&& otherwise) {
        return WithVolumeOf(*this, f, otherwise);
    }
    template <class F, class Otherwise>
    decltype(auto) WithVolume(F&& f, Otherwise&& otherwise) const {
        return WithVolumeOf(*this, f, otherwise);
    }

    // The entry list and found count of the current volume; nullptr and 0 while there is none.
    FoundEntryArray* CurrentEntries();
    const FoundEntryArray* CurrentEntries() const;
    int CurrentFoundCount() const;
    // The kind of the current volume as the front ends name it: "FAT12", "FAT16", "FAT32" or
    // "exFAT"; empty while there is none.
    std::string CurrentVolumeType() const;
    bool HasVolume() const { return CurrentEntries() != nullptr; }
    // What recovers from the current volume; one that recovers nothing while there is none.
    RecoverSource& Source();
    const RecoverSource& Source() const;
    // The binding of the drive being examined (an unbound one when the letter is not a drive's):
    // what a destination must not lie on.
    const DriveBinding& ScannedSource() const;

  private:
    template <class Self, class F, class Otherwise>
    static decltype(auto) WithVolumeOf(Self& self, F& f, Otherwise& otherwise) {
        using Fat = std::conditional_t<std::is_const_v<Self>, const FatVolume, FatVolume>;
        using Fat32 = std::conditional_t<std::is_const_v<Self>, const Fat32Volume, Fat32Volume>;
        using Exfat = std::conditional_t<std::is_const_v<Self>, const ExfatVolume, ExfatVolume>;
        if (self.m_nFatType == 16 && self.m_pFatVolume)
            return f(static_cast<Fat&>(*self.m_pFatVolume));
        if (self.m_nFatType == 32 && self.m_pFat32Volume)
            return f(static_cast<Fat32&>(*self.m_pFat32Volume));
        if (self.m_nFatType == EXFAT_FAT_TYPE && self.m_pExfatVolume)
            return f(static_cast<Exfat&>(*self.m_pExfatVolume));
        return otherwise();
    }

    void ReleaseVolume();
    bool BuildVolume(char letter);
    // The walk's own verdicts: a root that could not be read, directories left below the
    // depth limit.
    void ReportWalk();
    bool DriveHoldsExfat();
    // False when the volume's constructor threw.
    bool ScanFatDrive(bool removable);
    bool ScanExfatDrive(bool removable);
    void ShowMessage(const char* text) { seams.messages->AfxMessageBox(text, MB_ICONEXCLAMATION); }
    void ShowDriveMessage(const char* text, DriveProblem problem, int lockResult = 0,
                          uint64_t volumeBytes = 0);

    std::unique_ptr<RecoverSource> source_;
    NoRecoverSource noSource_;
    SilentScanDialogs silentDialogs_;
    SystemClock systemClock_;
};
