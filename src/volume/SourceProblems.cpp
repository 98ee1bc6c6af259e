/*
 * Builds the sentences that tell a user why a volume's source cannot be opened or is refused, and
 * what to do about it. Permission errors are looked up with stat, and the owner, group and mode
 * bits decide whose rights are named; other errors fall back on strerror. The texts for a mounted
 * device and for one held by a writing program end in the same imaging advice. No state is kept
 * between calls.
 */
#include "volume/SourceProblems.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "volume/BlockDevices.h"

namespace {

constexpr const char* kImageAdvice = "image it with dd or ddrescue and scan the image";

// getpwuid returns a pointer into static storage that a later lookup may overwrite, so the name is
// copied into a string at once. An id without an account, as on a disk from another machine, shows
// as its number.
std::string UserName(uid_t uid) {
    const passwd* user = getpwuid(uid);
    return user != nullptr ? user->pw_name : std::to_string(uid);
}

std::string GroupName(gid_t gid) {
    const group* entry = getgrgid(gid);
    return entry != nullptr ? entry->gr_name : std::to_string(gid);
}

std::string Mode(mode_t mode) {
    char text[8];
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits:
    // 0100640 gives "0640". Four digits and the terminator fit the eight bytes.
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// A path as a shell command takes it: quoted when it holds anything but the usual characters.
std::string ShellWord(const std::string& path) {
    const bool plain = path.find_first_not_of(
                           "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+") ==
                       std::string::npos;
    // An empty path passes the character search too, so it is tested separately and comes out as
    // ''.
    if (plain && !path.empty()) return path;
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Who may read the source, from its owner, group and mode bits.
std::string NeededRights(const struct stat& st) {
    // Tested from the widest right to the narrowest, so the answer names the least that is enough:
    // mode 0660 stops at the group, 0600 at the owner.
    if ((st.st_mode & S_IROTH) != 0) return "search permission on the directories that lead to it";
    if ((st.st_mode & S_IRGRP) != 0)
        return "root (sudo) or membership of the group " + GroupName(st.st_gid);
    if ((st.st_mode & S_IRUSR) != 0) return "root (sudo) or the user " + UserName(st.st_uid);
    return "root (sudo): nobody else may read it";
}

std::string PermissionText(const std::string& name) {
    struct stat st {};
    // Without stat there is no owner or mode to report, so only the general text for a denied
    // permission remains.
    if (stat(name.c_str(), &st) != 0) return name + ": " + std::strerror(EACCES);
    const std::string facts = " (owner " + UserName(st.st_uid) + ", group " + GroupName(st.st_gid) +
                              ", mode " + Mode(st.st_mode) + ")";
    std::string text =
        name + ": permission denied" + facts + "; reading it needs " + NeededRights(st);
    if (S_ISBLK(st.st_mode))
        text += ", or let someone who may read it " + std::string(kImageAdvice);
    return text;
}

}  // namespace

std::string OpenProblemText(const std::string& name, int error) {
    if (error == EACCES || error == EPERM) return PermissionText(name);
    if (error == ENODEV) return name + " is neither a disk image nor a block device";
    return name + ": " + std::strerror(error);
}

std::string OpenNeedsText(const std::string& path, int error) {
    struct stat st {};
    // The stat runs only for permission errors. If it fails, the text still comes from the
    // caller's `error`, which stat cannot change as it could errno.
    if ((error == EACCES || error == EPERM) && stat(path.c_str(), &st) == 0)
        return "needs " + NeededRights(st);
    return std::strerror(error);
}

std::string MountedProblemText(const std::string& name, const MountEntry& mount) {
    // The mount table's name is added only where it differs from the one the user gave, such as a
    // link to the device.
    const std::string device = mount.source == name ? name : name + " (" + mount.source + ")";
    // The mount point stands unquoted in the sentence but quoted in the command, so that the
    // command can be pasted even when the path holds spaces.
    return device + " is mounted read-write on " + mount.mountPoint +
           ": unmount it first (umount " + ShellWord(mount.mountPoint) + "), or " + kImageAdvice;
}

std::string WriterProblemText(const std::string& name, const DeviceWriter& writer) {
    return name + " is open for writing by " + writer.program + " (process " +
           std::to_string(writer.pid) + "): unmount the file system it serves first, or " +
           kImageAdvice;
}
