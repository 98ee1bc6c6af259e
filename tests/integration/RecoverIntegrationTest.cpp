#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "fixtures/FileBytes.h"
#include "fixtures/MtoolsImage.h"
#include "fixtures/ScannedDrive.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolProcess.h"
#include "recover/DestinationCheck.h"
#include "recover/PlanRun.h"
#include "recover/RecoverCommand.h"
#include "recover/RecoverPlan.h"

namespace fs = std::filesystem;

namespace {

struct VolumeCase {
    const char* label;
    FatType type;
    unsigned sizeMiB;
    std::vector<std::string> mkfsArgs;
};

void PrintTo(const VolumeCase& c, std::ostream* os) {
    *os << c.label;
}

std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Files written with mtools onto a fresh mkfs.fat volume and deleted again, then scanned and
// recovered through the recover command: every deleted file must come back byte for byte.
class RecoverFromRealVolume : public testing::TestWithParam<VolumeCase> {
  protected:
    void Put(const std::string& path, std::vector<uint8_t> data) {
        image_.McopyBytes(data, path);
        written_[path] = std::move(data);
    }

    TempDir scratch_;
    MtoolsImage image_ = MtoolsImage::MakeFatImage(scratch_ / "volume.img", GetParam().type,
                                                   GetParam().sizeMiB, GetParam().mkfsArgs);
    std::map<std::string, std::vector<uint8_t>> written_;  // by path on the volume
};

TEST_P(RecoverFromRealVolume, DeletedFilesComeBackByteForByte) {
    Put("/Report 2024.txt", PatternBytes(5000, 1));
    Put("/README.TXT", PatternBytes(100, 2));
    Put("/Grüße.txt", PatternBytes(3000, 3));
    Put("/keep.bin", PatternBytes(10000, 4));  // stays: its clusters are in use
    Put("/big.bin", PatternBytes(300000, 5));
    Put("/empty.txt", {});
    image_.Mmd("/DOCS");
    Put("/DOCS/inner.dat", PatternBytes(7000, 6));
    for (const char* path :
         {"/Report 2024.txt", "/README.TXT", "/Grüße.txt", "/big.bin", "/empty.txt"})
        image_.Mdel(path);
    image_.Mdeltree("/DOCS");

    ScannedDrive drive;
    drive.BindFile(image_.Path(), 'C');
    drive.Rescan();
    ASSERT_TRUE(drive.doc.HasVolume());
    EXPECT_EQ(drive.doc.FatType(), GetParam().type == FatType::Fat32 ? 32 : 16);

    std::vector<int> files;
    const FoundEntryArray& entries = drive.Entries();
    for (int i = 0; i < entries.GetSize(); ++i)
        if (entries[i].kind == KIND_FILE) files.push_back(i);

    TempDir out;
    const std::string destination = (out.path() / "recovered").string();
    ASSERT_TRUE(AcceptDestination(destination, drive.doc.ScannedSource(), drive.messages));
    RecoverPlanRun run(drive.doc.Source(), drive.messages, drive.Entries(), destination);
    run.Run(PlanRecovery(drive.Entries(), files, false));
    run.report.Show(drive.messages, drive.doc.Source(), destination);
    EXPECT_EQ(drive.messages.Texts(),
              std::vector<std::string>{"The recovered files are in:\n" + destination});

    // mtools writes names that fit 8.3 without long-name slots: their first letter is lost. A
    // lower-case name keeps its case through the bits of byte 0x0C.
    const std::map<std::string, std::string> recoveredAs = {{"/Report 2024.txt", "Report 2024.txt"},
                                                            {"/README.TXT", "_EADME.TXT"},
                                                            {"/Grüße.txt", "Grüße.txt"},
                                                            {"/big.bin", "_ig.bin"},
                                                            {"/empty.txt", "_mpty.txt"},
                                                            {"/DOCS/inner.dat", "_nner.dat"}};
    std::set<std::string> expectedNames;
    for (const auto& [path, name] : recoveredAs) {
        expectedNames.insert(name);
        EXPECT_EQ(ReadFileBytes(fs::path(destination) / name), written_[path]) << path;
    }
    EXPECT_EQ(Listing(destination), expectedNames);
    EXPECT_EQ(image_.FsckFat().exitCode, 0);  // the volume was only read
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, RecoverFromRealVolume,
    testing::Values(VolumeCase{"Fat12", FatType::Fat12, 4, {}},
                    VolumeCase{"Fat16", FatType::Fat16, 32, {}},
                    VolumeCase{"Fat16LargeSectors", FatType::Fat16, 64, {"-S", "4096"}},
                    VolumeCase{"Fat32", FatType::Fat32, 64, {}},
                    VolumeCase{"Fat32LargeClusters", FatType::Fat32, 300, {"-S", "4096"}}),
    [](const testing::TestParamInfo<VolumeCase>& tested) { return tested.param.label; });

// The scanned image, mounted through a loop device: a destination on that mount would write
// into the very image being examined. Needs root, a free loop device and a mountable file
// system type; skipped where the system does not allow it.
class LoopMountedImage {
  public:
    explicit LoopMountedImage(const TempDir& dir)
        : image((dir.path() / "scanned.img").string()), mountPoint(dir / "mnt") {
        fs::create_directory(mountPoint);
        std::ofstream(image).close();
        fs::resize_file(image, 8u << 20);
        // The check looks only at where the image lies, not at what it holds, and ext4 is
        // what a test system can mount.
        if (RunTool({"mkfs.ext4", "-q", image}).exitCode != 0) return;
        ToolResult attached = RunTool({"losetup", "--find", "--show", image});
        if (attached.exitCode != 0) return;
        device = attached.out.substr(0, attached.out.find('\n'));
        mounted = RunTool({"mount", device, mountPoint}).exitCode == 0;
    }
    ~LoopMountedImage() {
        if (mounted) RunTool({"umount", mountPoint});
        if (!device.empty()) RunTool({"losetup", "-d", device});
    }
    LoopMountedImage(const LoopMountedImage&) = delete;
    LoopMountedImage& operator=(const LoopMountedImage&) = delete;

    std::string image;
    std::string mountPoint;
    std::string device;
    bool mounted = false;
};

TEST(DestinationOnScannedSource, MountedImageIsRefused) {
    TempDir dir;
    LoopMountedImage loop(dir);
    if (!loop.mounted) GTEST_SKIP() << "cannot mount an image through a loop device here";

    ScannedDrive drive;
    DriveBinding& binding = drive.doc.driveTable.drives['C' - 'A'];
    binding.letter = 'C';
    binding.sourcePath = loop.image;
    drive.doc.driveLetter = 'C';

    EXPECT_FALSE(AcceptDestination(loop.mountPoint + "/recovered", drive.doc.ScannedSource(),
                                   drive.messages));
    EXPECT_EQ(drive.messages.Texts(),
              std::vector<std::string>{
                  "You cannot save the files to the drive where they were located."});
    EXPECT_FALSE(fs::exists(loop.mountPoint + "/recovered"));
    EXPECT_TRUE(AcceptDestination(dir / "beside", drive.doc.ScannedSource(), drive.messages));
}

}  // namespace
