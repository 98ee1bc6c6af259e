// What the user is told about a source in the way: mounted read-write (with the mount point
// and what to do) or not readable (with the rights that are missing).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures/FuseLoopVolume.h"
#include "fixtures/LoopDevice.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolProcess.h"
#include "fixtures/VarnelRun.h"
#include "volume/BlockDevices.h"
#include "volume/SourceProblems.h"

namespace fs = std::filesystem;

namespace {

// An ext4 image attached to a loop device and mounted read-write: a block device that must
// not be read while the kernel writes to it. Needs root and a free loop device; cleaned up
// even when the test fails.
class MountedLoopDevice {
  public:
    // Stops at the first step that fails and leaves the members telling how far it came: device is
    // empty until a loop device is attached, and mounted stays false until the mount succeeds. The
    // space in "Card Mount" is what calls for the quotes around the umount argument in the
    // expected message.
    explicit MountedLoopDevice(const TempDir& dir)
        : image(dir / "disk.img"), mountPoint(dir / "Card Mount") {
        fs::create_directory(mountPoint);
        std::ofstream(image).close();
        fs::resize_file(image, 8u << 20);
        // The user check comes first, so without root no tool is run at all.
        if (geteuid() != 0 || RunTool({"mkfs.ext4", "-q", image}).exitCode != 0) return;
        const ToolResult attached = RunTool({"losetup", "--find", "--show", image});
        if (attached.exitCode != 0) return;
        // losetup prints the device it picked and a line break, which is cut off. The name is
        // stored before mounting, so that the destructor detaches the device even when the mount
        // fails.
        device = attached.out.substr(0, attached.out.find('\n'));
        mounted = RunTool({"mount", device, mountPoint}).exitCode == 0;
    }
    // Undoes the steps in reverse, since a loop device stays in use while its file system is
    // mounted. Tool failures are ignored here.
    ~MountedLoopDevice() {
        if (mounted) RunTool({"umount", mountPoint});
        if (!device.empty()) RunTool({"losetup", "-d", device});
    }
    // A copy would unmount and detach the same device a second time.
    MountedLoopDevice(const MountedLoopDevice&) = delete;
    MountedLoopDevice& operator=(const MountedLoopDevice&) = delete;

    std::string image;
    std::string mountPoint;
    std::string device;
    bool mounted = false;
};

TEST(SourceProblems, AMountedDeviceIsNamedWithItsMountPointAndWhatToDo) {
    TempDir dir;
    MountedLoopDevice loop(dir);
    if (!loop.mounted) GTEST_SKIP() << "cannot mount a loop device here (root needed)";
    const VarnelRun run = RunVarnelWith({"list", loop.device});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "varnel: This drive is in use, so it was not scanned.\n" + loop.device +
                           " is mounted read-write on " + loop.mountPoint +
                           ": unmount it first (umount '" + loop.mountPoint +
                           "'), or image it with dd or ddrescue and scan the image\n");
}

// A FUSE driver serving a read-write mount holds the device open for writing, and its line in
// the mount table names no device: the device is refused all the same, by its open file. One
// opened for reading only (this test's own) is no writer.
TEST(SourceProblems, ADeviceThatAFuseDriverWritesIsRefusedWithTheDriversName) {
    TempDir dir;
    const fs::path image = dir / "card.img";
    MakeEmptyImage(image, 16u << 20);
    ASSERT_EQ(RunTool({"mkfs.fat", "-F", "16", image.string()}).exitCode, 0);
    FuseLoopVolume volume(image, dir / "mnt", FatFuseDriver());
    if (!volume.Mounted()) GTEST_SKIP() << "needs root, /dev/fuse, fusefat and a loop device";
    const VarnelRun run = RunVarnelWith({"list", volume.Device()});
    EXPECT_EQ(run.status, 3);
    EXPECT_TRUE(run.err.starts_with("varnel: This drive is in use, so it was not scanned.\n" +
                                    volume.Device() + " is open for writing by fusefat (process "))
        << run.err;
    EXPECT_TRUE(
        run.err.ends_with("): unmount the file system it serves first, or image it with "
                          "dd or ddrescue and scan the image\n"))
        << run.err;

    volume.Finish();  // unmounted, the device is free again
    struct stat st {};
    ASSERT_EQ(stat(image.c_str(), &st), 0);
    LoopDevice loop(image.string());
    ASSERT_FALSE(loop.device.empty());
    std::ifstream reading(loop.device);
    ASSERT_EQ(stat(loop.device.c_str(), &st), 0);
    EXPECT_FALSE(FindDeviceWriter({st.st_rdev}).has_value());
    EXPECT_EQ(RunVarnelWith({"list", loop.device}).status, 0);
}

TEST(SourceProblems, MountedTextQuotesAMountPointForTheShell) {
    // An apostrophe cannot stand inside single quotes in a shell, so the quotes are closed, an
    // escaped apostrophe follows and they open again: it'\''s. The path in the running text stays
    // as it is.
    const MountEntry mount{"/dev/sdb1", "/media/ann/it's mine", true};
    EXPECT_EQ(MountedProblemText("/dev/sdb1", mount),
              "/dev/sdb1 is mounted read-write on /media/ann/it's mine: unmount it first "
              "(umount '/media/ann/it'\\''s mine'), or image it with dd or ddrescue and scan the "
              "image");
    // Here a partition of the named disk is the mounted one, so it follows in parentheses. A mount
    // point without special characters is left unquoted.
    EXPECT_EQ(MountedProblemText("/dev/sdb", {"/dev/sdb1", "/media/card", true}),
              "/dev/sdb (/dev/sdb1) is mounted read-write on /media/card: unmount it first "
              "(umount /media/card), or image it with dd or ddrescue and scan the image");
}

struct PermissionCase {
    const char* name;
    mode_t mode;
    // Stops before the group or user name, which depends on who runs the test.
    const char* needs;  // after "reading it needs "
};

class PermissionText : public testing::TestWithParam<PermissionCase> {};

// The text says who owns the source, its mode, and which rights reading it takes.
TEST_P(PermissionText, SaysWhichRightsAreMissing) {
    TempDir dir;
    const std::string path = dir / "card.img";
    std::ofstream(path).close();
    // chmod sets exactly these bits, whereas the mode of a newly created file is cut down by the
    // umask.
    ASSERT_EQ(chmod(path.c_str(), GetParam().mode), 0);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The error is passed in and no open is tried, so the test also works as root, whom mode 0000
    // would not stop.
    const std::string text = OpenProblemText(path, EACCES);
    char mode[8];
    // Four octal digits and the terminator fit the buffer: 0640 becomes "0640".
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(GetParam().mode));
    EXPECT_NE(text.find(path + ": permission denied (owner "), std::string::npos) << text;
    EXPECT_NE(text.find(std::string(", mode ") + mode + "); reading it needs " + GetParam().needs),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("ddrescue"), std::string::npos) << text;  // advice for devices only
}

// The mode picks the advice: 0640 lets the group read, 0600 the owner alone, 0000 nobody. With
// 0644 the file itself is readable by everyone, so the denial must come from a directory on the
// way to it.
INSTANTIATE_TEST_SUITE_P(
    Modes, PermissionText,
    testing::Values(PermissionCase{"Group", 0640, "root (sudo) or membership of the group "},
                    PermissionCase{"Owner", 0600, "root (sudo) or the user "},
                    PermissionCase{"Nobody", 0000, "root (sudo): nobody else may read it"},
                    PermissionCase{"Everyone", 0644, "search permission on the directories"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(PermissionText, ABlockDeviceAlsoGetsTheAdviceToImageIt) {
    struct stat st {};
    // The device is looked up with stat but not opened, so neither root nor an attached image is
    // needed.
    if (stat("/dev/loop0", &st) != 0 || !S_ISBLK(st.st_mode)) GTEST_SKIP() << "no /dev/loop0";
    const std::string text = OpenProblemText("/dev/loop0", EACCES);
    EXPECT_NE(text.find("/dev/loop0: permission denied (owner "), std::string::npos) << text;
    EXPECT_NE(text.find("image it with dd or ddrescue and scan the image"), std::string::npos)
        << text;
}

TEST(OpenProblemText, OtherErrorsSayWhatTheSystemSays) {
    EXPECT_EQ(OpenProblemText("card.img", ENOENT), "card.img: No such file or directory");
    // ENODEV gets a sentence of its own in place of the system's text; /dev/tty is a character
    // device.
    EXPECT_EQ(OpenProblemText("/dev/tty", ENODEV),
              "/dev/tty is neither a disk image nor a block device");
}

}  // namespace
