#include "recover/OutputFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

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

// Hidden, and unique to this process: two runs into one directory never meet.
std::string TemporaryName() {
    static const std::string prefix = ".varnel-" + std::to_string(getpid()) + "-";
    static std::atomic<unsigned> counter{0};
    return prefix + std::to_string(++counter) + ".part";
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
