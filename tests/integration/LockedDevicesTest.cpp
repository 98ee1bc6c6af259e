// A device the user may not open is listed with the reason, as a user without rights sees it:
// the device scan and the command line run in a child process that has given up root.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "fixtures/LoopDevice.h"
#include "fixtures/TempDir.h"
#include "fixtures/VarnelRun.h"
#include "volume/DriveTable.h"
#include "volume/SourceProblems.h"

namespace {

constexpr uid_t kNobody = 65534;

// Runs `work` in a child process that has given up root for `nobody`; what it returns.
std::string AsNobody(const std::function<std::string()>& work) {
    int channel[2];
    if (pipe(channel) != 0) return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        std::string answer;
        if (setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0)
            answer = work();
        (void)!write(channel[1], answer.data(), answer.size());
        _exit(0);
    }
    close(channel[1]);
    std::string answer;
    char buffer[512];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, got);
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return answer;
}

TEST(LockedDevices, ADeviceTheUserMayNotOpenIsListedWithWhatItNeeds) {
    TempDir dir;
    const std::string image = dir / "card.img";
    std::ofstream(image).close();
    std::filesystem::resize_file(image, 1 << 20);
    LoopDevice loop(image);
    const group* disk = getgrnam("disk");
    if (loop.device.empty() || disk == nullptr) GTEST_SKIP() << "needs root and a group disk";
    // As a desktop's udev sets up disks.
    ASSERT_EQ(chown(loop.device.c_str(), 0, disk->gr_gid), 0);
    ASSERT_EQ(chmod(loop.device.c_str(), 0660), 0);
    const std::string device = loop.device;
    const std::string listed = AsNobody([&device] {
        DriveTable table;
        table.BindBlockDevices();
        for (const DriveBinding& binding : table.Bound()) {
            if (binding.sourcePath == device) {
                return std::to_string(binding.openError) + "|" +
                       OpenNeedsText(binding.sourcePath, binding.openError);
            }
        }
        return std::string();
    });
    EXPECT_EQ(listed,
              std::to_string(EACCES) + "|needs root (sudo) or membership of the group disk");

    // The command line lists it too, with its size, and says what to do on stderr.
    const std::string drives = AsNobody([] {
        const VarnelRun run = RunVarnelWith({"drives"});
        return run.out + "|" + run.err;
    });
    // The columns are as wide as the widest row, which depends on the machine's devices.
    const size_t at = drives.find(" " + device + "\n");
    ASSERT_NE(at, std::string::npos) << drives;
    const std::string row = drives.substr(drives.rfind('\n', at) + 1, at - drives.rfind('\n', at));
    EXPECT_NE(row.find("  no access  "), std::string::npos) << row;
    EXPECT_NE(row.find("  1.0 MiB  "), std::string::npos) << row;
    EXPECT_NE(drives.find(device +
                          " needs root (sudo) or membership of the group disk; run varnel with "
                          "those rights, or image the device (dd, ddrescue) and name the image\n"),
              std::string::npos)
        << drives;
    chmod(loop.device.c_str(), 0600);
    chown(loop.device.c_str(), 0, 0);
}

}  // namespace
