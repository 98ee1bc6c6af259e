#include "recover/OutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "recover/EntryTimes.h"

namespace {

constexpr int NEW_FILE_FLAGS = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
constexpr int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr mode_t NEW_FILE_MODE = 0666;       // less the umask
constexpr mode_t NEW_DIRECTORY_MODE = 0777;  // less the umask
constexpr const char* PROBE_STEM = "~WIN#&";
constexpr const char* PROBE_SUFFIX = ".TMP";
constexpr int NAME_ATTEMPTS = 1000;

std::string ProbeName(int attempt) {
    std::string number = attempt == 0 ? std::string() : std::to_string(attempt);
    return PROBE_STEM + number + PROBE_SUFFIX;
}

constexpr const char* TEMPORARY_PREFIX = ".varnel-";
constexpr const char* TEMPORARY_SUFFIX = ".part";

// Hidden, and unique to this process: two runs into one directory never meet.
std::string TemporaryName() {
    static const std::string prefix = TEMPORARY_PREFIX + std::to_string(getpid()) + "-";
    static std::atomic<unsigned> counter{0};
    return prefix + std::to_string(++counter) + TEMPORARY_SUFFIX;
}

// The PID and number of a temporary name ("PID-N"), or "" for any other name.
std::string TemporaryStem(const std::string& name, pid_t& pid) {
    const std::string prefix = TEMPORARY_PREFIX;
    const std::string suffix = TEMPORARY_SUFFIX;
    if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return {};
    const std::string stem =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const size_t dash = stem.find('-');
    const auto digits = [](const std::string& t) {
        return !t.empty() && t.size() <= 9 &&
               t.find_first_not_of("0123456789") == std::string::npos;
    };
    if (dash == std::string::npos || !digits(stem.substr(0, dash)) ||
        !digits(stem.substr(dash + 1)))
        return {};
    pid = static_cast<pid_t>(std::stol(stem.substr(0, dash)));
    return stem;
}

// A process that may not be signalled (another user's) still runs.
bool ProcessGone(pid_t pid) {
    return pid > 0 && pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH;
}

// Link and unlink: the way to take a name without replacing where renameat2 is unknown.
// Where there are no hard links either (some FUSE file systems), the name is tested and
// then taken: only a writer racing this one in the same directory could slip in between.
int LinkThenUnlink(int dirFd, const std::string& from, const std::string& to) {
    if (linkat(dirFd, from.c_str(), dirFd, to.c_str(), 0) == 0) {
        unlinkat(dirFd, from.c_str(), 0);
        return 0;
    }
    if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    if (NameTakenAt(dirFd, to)) return EEXIST;
    return renameat(dirFd, from.c_str(), dirFd, to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

int OpenDestinationDirectory(const std::string& path) {
    if (path.empty()) return -1;
    return open(path.c_str(), DIRECTORY_FLAGS);
}

int OpenOrMakeSubdirectory(int dirFd, const std::string& name, bool& made) {
    made = false;
    const int flags = DIRECTORY_FLAGS | O_NOFOLLOW;
    int fd = openat(dirFd, name.c_str(), flags);
    if (fd >= 0 || errno != ENOENT) return fd;
    if (mkdirat(dirFd, name.c_str(), NEW_DIRECTORY_MODE) == 0) {
        made = true;
    } else if (errno != EEXIST) {
        return -1;
    }
    return openat(dirFd, name.c_str(), flags);
}

bool NameTakenAt(int dirFd, const std::string& name) {
    struct stat st {};
    return fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

int CreateNewFileAt(int dirFd, const std::string& name) {
    int fd = openat(dirFd, name.c_str(), NEW_FILE_FLAGS, NEW_FILE_MODE);
    if (fd < 0) return errno;
    close(fd);
    return 0;
}

void RemoveFileAt(int dirFd, const std::string& name) {
    unlinkat(dirFd, name.c_str(), 0);
}

namespace {

// Opens a regular file for reading; -1 for anything else.
int OpenRegularAt(int dirFd, const std::string& name, struct stat& st) {
    const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads up to `size` bytes; fewer only at the end of the file or on an error.
size_t ReadFull(int fd, uint8_t* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

bool SameBytes(int first, int second) {
    constexpr size_t CHUNK = 65536;
    std::vector<uint8_t> a(CHUNK);
    std::vector<uint8_t> b(CHUNK);
    for (;;) {
        const size_t n = ReadFull(first, a.data(), CHUNK);
        if (ReadFull(second, b.data(), CHUNK) != n) return false;
        if (std::memcmp(a.data(), b.data(), n) != 0) return false;
        if (n < CHUNK) return true;
    }
}

}  // namespace

bool SameBytesAt(int dirFd, const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    const int fdA = OpenRegularAt(dirFd, a, first);
    const int fdB = fdA < 0 ? -1 : OpenRegularAt(dirFd, b, second);
    const bool same = fdB >= 0 && first.st_size == second.st_size && SameBytes(fdA, fdB);
    if (fdA >= 0) close(fdA);
    if (fdB >= 0) close(fdB);
    return same;
}

std::vector<std::string> KeepLeftoverParts(int dirFd) {
    std::vector<std::string> kept;
    const int listFd = openat(dirFd, ".", DIRECTORY_FLAGS);
    DIR* dir = listFd < 0 ? nullptr : fdopendir(listFd);
    if (dir == nullptr) {
        if (listFd >= 0) close(listFd);
        return kept;
    }
    std::vector<std::pair<std::string, std::string>> leftovers;  // name and stem
    while (const dirent* entry = readdir(dir)) {
        pid_t pid = 0;
        const std::string name = entry->d_name;
        const std::string stem = TemporaryStem(name, pid);
        if (!stem.empty() && ProcessGone(pid)) leftovers.emplace_back(name, stem);
    }
    closedir(dir);
    for (const auto& [name, stem] : leftovers) {
        struct stat st {};
        if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (st.st_size == 0) {
            unlinkat(dirFd, name.c_str(), 0);
            continue;
        }
        const std::string visible = "varnel-" + stem + " (incomplete)" + TEMPORARY_SUFFIX;
        if (RenameNoReplaceAt(dirFd, name, visible) == 0) kept.push_back(visible);
    }
    return kept;
}

bool ProbeWritableAt(int dirFd) {
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        const std::string name = ProbeName(attempt);
        int fd = openat(dirFd, name.c_str(), NEW_FILE_FLAGS, NEW_FILE_MODE);
        if (fd >= 0) {
            close(fd);
            unlinkat(dirFd, name.c_str(), 0);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool WritableDirectories::Probe(int dirFd) {
    struct stat st {};
    if (fstat(dirFd, &st) != 0) return ProbeWritableAt(dirFd);
    const std::pair<dev_t, ino_t> key{st.st_dev, st.st_ino};
    if (writable_.count(key) != 0) return true;
    if (!ProbeWritableAt(dirFd)) return false;
    writable_.insert(key);
    return true;
}

std::FILE* CreateTemporaryFileAt(int dirFd, std::string& name) {
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        name = TemporaryName();
        int fd = openat(dirFd, name.c_str(), NEW_FILE_FLAGS, NEW_FILE_MODE);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        std::FILE* stream = fdopen(fd, "wb");
        if (stream == nullptr) {
            close(fd);
            unlinkat(dirFd, name.c_str(), 0);
            return nullptr;
        }
        // The copies hand over whole reads of up to a megabyte: unbuffered, each becomes one
        // write. A buffer would split every one into a buffer's worth and the rest.
        std::setvbuf(stream, nullptr, _IONBF, 0);
        return stream;
    }
    return nullptr;
}

bool CloseOutputStream(std::FILE* stream) {
    // The stream buffers: a full disk may only show when the buffer is flushed.
    bool flushed = std::fflush(stream) == 0;
    bool closed = std::fclose(stream) == 0;
    return flushed && closed;
}

int RenameNoReplaceAt(int dirFd, const std::string& from, const std::string& to) {
    if (renameat2(dirFd, from.c_str(), dirFd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // File systems that do not know the flag answer EINVAL; hard links take a name just as
    // safely where they exist.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    return LinkThenUnlink(dirFd, from, to);
}

bool SetTimesAt(int dirFd, const std::string& name, const EntryTimes& times) {
    if (!times.hasModified && !times.hasAccessed) return true;
    timespec both[2];
    both[0] = times.hasAccessed ? times.accessed : timespec{0, UTIME_OMIT};
    both[1] = times.hasModified ? times.modified : timespec{0, UTIME_OMIT};
    return utimensat(dirFd, name.c_str(), both, AT_SYMLINK_NOFOLLOW) == 0;
}
