// The drive command: which volume twin scans, what the user is told when a drive cannot be
// used, and the list a failed drive leaves for the views.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/DriveProblems.h"
#include "fat/Fat32Volume.h"
#include "fat/FatVolume.h"
#include "fixtures/FatImageBuilder.h"
#include "fixtures/ScannedDrive.h"
#include "seams/MessageTexts.h"
#include "volume/LittleEndian.h"
#include "volume/RawDisk.h"

namespace {

using Texts = std::vector<std::string>;
using Outline = std::vector<std::string>;
// What stays in the list when nothing could be scanned. Each line is a record's level, a space and
// its name, the form in which the tests below write out the entries.
const Outline kTwoRecordList{"0 drive", "0 last Dummy"};

// Stands alone when the letter has no source. When there is one that can't be opened, its path and
// the system's error follow on the next line.
const char* const kCannotAccess = "This drive could not be opened, so it was not scanned.";

std::vector<uint8_t> FloppyImage() {
    return FatImageBuilder(FatType::Fat12).Image();
}

// A FAT16 volume larger than any floppy, so that its drive counts as fixed.
std::vector<uint8_t> FixedImage() {
    return FatImageBuilder(FatType::Fat16).Image();
}

// Changes the file behind a drive that is already bound, without telling the drive table. With
// size 0 the path still exists but yields no bytes.
void Truncate(const std::string& path, uintmax_t size) {
    std::filesystem::resize_file(path, size);
}

}  // namespace

// The hooks are set after Bind, so the counts of 1 belong to this one command: it starts once and
// refreshes the views once.
TEST(DriveCommand, CommandIdNamesTheLetterAndSetsTheTitle) {
    ScannedDrive d;
    d.Bind(FixedImage(), 'C');
    int started = 0, refreshed = 0;
    d.doc.onDriveCommandStart = [&] { ++started; };
    d.doc.onRefreshViews = [&] { ++refreshed; };
    d.doc.OnDrive(1131);
    EXPECT_EQ(d.doc.driveLetter, 'C');
    EXPECT_EQ(d.doc.titleText, "Drive C ");
    EXPECT_EQ(d.doc.FatType(), 16);
    EXPECT_FALSE(d.doc.noVolume);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(refreshed, 1);
    EXPECT_TRUE(d.messages.messages.empty());
}

// Deleting a FAT entry overwrites the first byte of its name, hence `?ONE.TXT`. Asking the
// document for the other volume class must give null, which shows which twin was created and not
// just that a scan took place.
TEST(DriveCommand, Fat32DriveIsScannedByTheFat32Twin) {
    FatImageBuilder b(FatType::Fat32);
    b.AddFile("/GONE.TXT", "gone");
    b.DeleteFile("/GONE.TXT");
    ScannedDrive d;
    d.Scan(b, 'D');
    EXPECT_EQ(d.doc.FatType(), 32);
    EXPECT_EQ(d.doc.VolumeAs<FatVolume>(), nullptr);
    ASSERT_NE(d.doc.VolumeAs<Fat32Volume>(), nullptr);
    EXPECT_EQ(d.doc.VolumeAs<Fat32Volume>()->isFat32, 1);
    EXPECT_GT(d.Find("?ONE.TXT"), 0);
    EXPECT_TRUE(d.messages.messages.empty());
}

// The constructor recognises FAT32 and stops there: `isFat32` is set, but no lock result, failure
// or sector count is recorded and `opened` stays false. Scanning such a volume is allowed and
// finds nothing.
TEST(DriveCommand, FatVolumeOnAFat32DriveNeitherLocksNorReads) {
    ScannedDrive d;
    d.Bind(FatImageBuilder(FatType::Fat32).Image(), 'D');
    RawDiskDevice device(d.doc.driveTable);
    FatVolume v('D', &device);
    EXPECT_EQ(v.isFat32, 1);
    EXPECT_EQ(v.lockResult, 0);
    EXPECT_EQ(v.bootSectorFailed, 0);
    EXPECT_EQ(v.totalSectors, 0u);
    EXPECT_FALSE(v.opened);
    EXPECT_EQ(Scan(v, d.doc.scanRequest, d.doc.seams)->foundCount, 0);
}

// The reverse case: the drive was expected to be FAT32 and holds FAT16. `isFat32` is 0, and a scan
// still returns a usable list with its two records.
TEST(DriveCommand, Fat32TwinOnADriveThatIsNoLongerFat32) {
    ScannedDrive d;
    d.Bind(FixedImage(), 'D');
    RawDiskDevice device(d.doc.driveTable);
    Fat32Volume v('D', &device);
    EXPECT_EQ(v.isFat32, 0);
    EXPECT_NE(v.lockResult, 0);  // the query's own result
    // Held in a variable because `entries` below refers into the scan state; a temporary would be
    // gone before the loop reads it.
    const std::unique_ptr<ScanState> scan = Scan(v, d.doc.scanRequest, d.doc.seams);
    const FoundEntryArray& entries = scan->entries;
    std::vector<std::string> outline;
    for (int i = 0; i < entries.GetSize(); ++i)
        outline.push_back(std::to_string(entries[i].level) + " " + std::string(entries[i].name));
    EXPECT_EQ(outline, kTwoRecordList);
}

// `name` becomes the last part of the test's name, so it must be unique and consist of letters and
// digits. `message` is the general text and `detail` what is specific to this image.
struct FailingDrive {
    const char* name;
    bool floppy;
    uintmax_t keepBytes;  // the image is cut to this many bytes after binding; 0 keeps all
    bool invalidBootSector;
    std::string message;
    std::string detail;  // follows the image's name on the line after the message
};

class DriveCommandFailure : public testing::TestWithParam<FailingDrive> {};

// The order matters: the boot sector is damaged in memory before Bind, the file is cut after it,
// and Rescan then meets a drive that changed while it was bound. Each failure must give exactly
// one message, with the warning icon, and still leave the title and the two-record list in place.
TEST_P(DriveCommandFailure, ShowsItsMessageAndLeavesTheTwoRecordList) {
    const FailingDrive& f = GetParam();
    std::vector<uint8_t> image = f.floppy ? FloppyImage() : FixedImage();
    if (f.invalidBootSector) WriteLe16(image.data() + 0x0B, 0);  // 0 bytes per sector
    ScannedDrive d;
    char letter = d.Bind(image, f.floppy ? 'A' : 'C');
    if (f.keepBytes) Truncate(d.ImagePath(), f.keepBytes);
    d.Rescan();
    // The image's path starts on a new line; a message that already ends in a line break gets no
    // second one.
    const std::string lineBreak = f.message.ends_with('\n') ? "" : "\n";
    EXPECT_EQ(d.messages.Texts(), Texts{f.message + lineBreak + d.ImagePath() + f.detail});
    for (const RecordedMessage& m : d.messages.messages) EXPECT_EQ(m.icon, MB_ICONEXCLAMATION);
    EXPECT_EQ(d.Outline(), kTwoRecordList);
    EXPECT_EQ(d.FoundCount(), 0);
    EXPECT_EQ(d.doc.titleText, std::string("Drive ") + letter + " ");
}

// The kept size picks the step that fails. With 1 byte there is no whole boot sector; with 512 the
// boot sector reads but the FAT behind it doesn't, and the detail sets the 512 B present against
// the size the boot sector states. The last row keeps all bytes and spoils only the parameter
// block.
INSTANTIATE_TEST_SUITE_P(
    Messages, DriveCommandFailure,
    testing::Values(
        FailingDrive{"BootSectorUnreadableRemovable", true, 1, false,
                     "No FAT or exFAT volume was found on this drive, so it was not scanned.",
                     " ends after 1 byte, before the end of a boot sector"},
        FailingDrive{"BootSectorUnreadableFixed", false, 1, false,
                     "No FAT or exFAT volume was found on this drive, so it was not scanned.",
                     " ends after 1 byte, before the end of a boot sector"},
        FailingDrive{"FatUnreadableRemovable", true, 512, false,
                     "The file allocation table of this drive cannot be read, so it was not "
                     "scanned.",
                     " is truncated: it holds 512 B of the 1.4 MiB its boot sector gives the "
                     "volume"},
        FailingDrive{"FatUnreadableFixed", false, 512, false,
                     "The file allocation table of this drive cannot be read, so it was not "
                     "scanned.",
                     " is truncated: it holds 512 B of the 16 MiB its boot sector gives the "
                     "volume"},
        FailingDrive{"InvalidParameterBlock", false, 0, true,
                     "The boot sector of this drive is damaged, so it was not scanned.",
                     ": the boot sector of this FAT volume is damaged: its parameter block "
                     "cannot be used"}),
    [](const testing::TestParamInfo<FailingDrive>& p) { return std::string(p.param.name); });

// The letter stays bound after its file is removed, so the message can still name the path and
// give the reason of the failed open.
TEST(DriveCommand, SourceThatCannotBeOpenedIsRefusedAccess) {
    ScannedDrive d;
    d.Bind(FixedImage(), 'C');
    std::filesystem::remove(d.ImagePath());
    d.Rescan();
    EXPECT_EQ(d.messages.Texts(), Texts{std::string(kCannotAccess) + "\n" + d.ImagePath() +
                                        ": No such file or directory"});
    EXPECT_EQ(d.Outline(), kTwoRecordList);
}

// With no binding there is no path to report, so the message is the bare sentence. The title still
// follows the command, even though nothing was opened.
TEST(DriveCommand, UnboundLetterIsRefusedAccess) {
    ScannedDrive d;
    d.doc.OnDrive(DriveCommandId('Q'));
    EXPECT_EQ(d.messages.Texts(), Texts{kCannotAccess});
    EXPECT_EQ(d.doc.titleText, "Drive Q ");
}

// Each image carries a deleted file of its own, so the list shows whether entries of the first
// drive survive the second scan. Find returns -1 for a name that isn't listed.
TEST(DriveCommand, SecondDriveReplacesTheFirst) {
    FatImageBuilder c(FatType::Fat16);
    c.AddFile("/ONC.TXT", "c");
    c.DeleteFile("/ONC.TXT");
    FatImageBuilder a(FatType::Fat12);
    a.AddFile("/ONA.TXT", "a");
    a.DeleteFile("/ONA.TXT");
    ScannedDrive d;
    d.Scan(c, 'C');
    d.Scan(a, 'A');
    EXPECT_EQ(d.doc.titleText, "Drive A ");
    EXPECT_EQ(d.doc.VolumeAs<FatVolume>()->driveLetter, 'A');
    EXPECT_GT(d.Find("?NA.TXT"), 0);
    EXPECT_EQ(d.Find("?NC.TXT"), -1);
}

// The volume stays open while the file beneath it is replaced. Nothing is rescanned in between, so
// `v` keeps the sector count of the first disk and each call compares it with what the file holds
// by then.
TEST(IsSameDisk, ComparesTheTotalSectorCount) {
    ScannedDrive d;
    d.Scan(FloppyImage(), 'A');
    FatVolume& v = *d.doc.VolumeAs<FatVolume>();
    EXPECT_EQ(v.IsSameDisk(), 1);

    FatImageOptions other;
    other.fatType = FatType::Fat12;
    other.totalSectors = 1440;  // a 720 KB disk in the same drive
    std::vector<uint8_t> image = FatImageBuilder(other).Image();
    // 1440 sectors are 737,280 bytes. Padding the image to the size of the first one leaves the
    // file's length unchanged, so the difference has to be seen in the boot sector.
    image.resize(FloppyImage().size());
    // Rewrites the same path. The stream is a temporary that closes at the end of this statement,
    // so the bytes are in the file before the next check reads it.
    std::ofstream(d.ImagePath(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    EXPECT_EQ(v.IsSameDisk(), 0);

    Truncate(d.ImagePath(), 0);  // no disk at all
    EXPECT_EQ(v.IsSameDisk(), 0);
}

// FAT32 leaves the 16-bit sector count at zero, so a comparison with that field would report
// another disk even for an unchanged one.
TEST(IsSameDisk, Fat32ReadsTheThirtyTwoBitTotal) {
    ScannedDrive d;
    d.Scan(FatImageBuilder(FatType::Fat32).Image(), 'D');
    ASSERT_NE(d.doc.VolumeAs<Fat32Volume>(), nullptr);
    EXPECT_EQ(d.doc.VolumeAs<Fat32Volume>()->IsSameDisk(), 1);
}

// The longer warning applies to NT from 2001, 11 on. The pair 2000, 12 still gets the short one
// although 12 is above 11, so the first number counts before the second. Win32s stays with the
// short text even at 2005. An unknown platform may not run either, but shows no message.
TEST(PlatformCheck, LinuxAndWindows9xRunOthersAreWarned) {
    struct Case {
        std::optional<PlatformInfo> platform;
        bool runs;
        Texts messages;
    };
    const std::string shortWarning = "This program version only runs under Windows 95/98/Me.";
    const std::string longWarning =
        shortWarning + "\nPlease visit " + VARNEL_WEB_SITE +
        " to download a version with support for this operating system.";
    const std::vector<Case> cases = {
        {PlatformInfo{VER_PLATFORM_LINUX, 2026, 12}, true, {}},
        {PlatformInfo{VER_PLATFORM_WIN32_WINDOWS, 1999, 5}, true, {}},
        {PlatformInfo{VER_PLATFORM_WIN32_NT, 2001, 10}, false, {shortWarning}},
        {PlatformInfo{VER_PLATFORM_WIN32_NT, 2001, 11}, false, {longWarning}},
        {PlatformInfo{VER_PLATFORM_WIN32_NT, 2000, 12}, false, {shortWarning}},
        {PlatformInfo{VER_PLATFORM_WIN32s, 2005, 1}, false, {shortWarning}},
        {std::nullopt, false, {}},
    };
    for (const Case& c : cases) {
        MessageRecorder messages;
        // The constructor makes the check, so both the verdict and any message are there as soon
        // as the document exists.
        Document doc(messages, c.platform);
        EXPECT_EQ(doc.canRun, c.runs);
        EXPECT_EQ(messages.Texts(), c.messages);
    }
}

// Before any drive is chosen the document already answers with type 16 and letter C, so only
// `noVolume` tells that nothing is open. The hook receives the new state after each toggle: off
// first, then on again.
TEST(Document, StartsWithTheDesignedValuesAndTogglesLongNames) {
    MessageRecorder messages;
    Document doc(messages);
    EXPECT_TRUE(doc.scanRequest.longNames);
    EXPECT_FALSE(doc.scanRequest.completeScan);
    EXPECT_EQ(doc.FatType(), 16);
    EXPECT_TRUE(doc.noVolume);
    EXPECT_EQ(doc.driveLetter, 'C');
    std::vector<bool> checks;
    doc.onLongNamesChanged = [&](bool on) { checks.push_back(on); };
    doc.OnLongNames();
    doc.OnLongNames();
    EXPECT_EQ(checks, (std::vector<bool>{false, true}));
    EXPECT_TRUE(doc.scanRequest.longNames);
}

// The round trip over the whole alphabet shows that no two letters share a command.
TEST(DriveCommand, CommandIdsAndLettersConvertBothWays) {
    EXPECT_EQ(DriveCommandId('A'), ID_DRIVE_A);
    EXPECT_EQ(DriveCommandId('Z'), ID_DRIVE_Z);
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        EXPECT_EQ(LetterOfDriveCommand(DriveCommandId(letter)), letter);
}

namespace {

// A FAT that does not read while the whole volume is there is a failing card, not a cut
// image: the message tells the user to try another reader and to copy the card with ddrescue.
TEST(DriveProblemMessage, ReadErrorsAdviseAnotherReaderAndACopyWithDdrescue) {
    ScannedDrive d;
    const char letter = d.Bind(FixedImage(), 'C');
    // The last argument makes the difference. With 0 the text gives the advice for read errors;
    // with 1ull << 40, which is 1 TiB and far more than the image holds, it reports a truncated
    // source and leaves the ddrescue advice out.
    const std::string failing =
        DriveProblemMessage(d.doc.driveTable, letter, DriveProblem::Fat, 0, 0);
    EXPECT_TRUE(failing.starts_with(TEXT_FAT_UNREADABLE)) << failing;
    EXPECT_NE(failing.find("another card reader"), std::string::npos) << failing;
    EXPECT_NE(failing.find("ddrescue"), std::string::npos) << failing;
    const std::string cut =
        DriveProblemMessage(d.doc.driveTable, letter, DriveProblem::Fat, 0, 1ull << 40);
    EXPECT_NE(cut.find("is truncated"), std::string::npos) << cut;
    EXPECT_EQ(cut.find("ddrescue"), std::string::npos) << cut;
}

}  // namespace
