#include "recover/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int NEW_FILE_FLAGS = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t NEW_FILE_MODE = 0666;  // less the umask
constexpr const char* PROBE_STEM = "~WIN#&";
constexpr const char* PROBE_SUFFIX = ".TMP";
constexpr int PROBE_ATTEMPTS = 1000;

std::string ProbeName(int attempt) {
    std::string number = attempt == 0 ? std::string() : std::to_string(attempt);
    return PROBE_STEM + number + PROBE_SUFFIX;
}

// Opens the file that stands at `path` for truncation. O_NONBLOCK keeps a FIFO put there
// from blocking the open; anything but a regular file is refused.
int OpenExistingForTruncate(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool PathTaken(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

bool CreateNewFile(const std::string& path) {
    int fd = open(path.c_str(), NEW_FILE_FLAGS, NEW_FILE_MODE);
    if (fd < 0) return false;
    close(fd);
    return true;
}

void RemoveFile(const std::string& path) {
    unlink(path.c_str());
}

bool ProbeWritable(const std::string& directory) {
    for (int attempt = 0; attempt < PROBE_ATTEMPTS; ++attempt) {
        const std::string path = directory + ProbeName(attempt);
        int fd = open(path.c_str(), NEW_FILE_FLAGS, NEW_FILE_MODE);
        if (fd >= 0) {
            close(fd);
            unlink(path.c_str());
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

std::FILE* OpenOutputStream(const std::string& path, bool truncateExisting) {
    int fd = truncateExisting ? OpenExistingForTruncate(path)
                              : open(path.c_str(), NEW_FILE_FLAGS, NEW_FILE_MODE);
    if (fd < 0) return nullptr;
    std::FILE* stream = fdopen(fd, "wb");
    if (stream == nullptr) close(fd);
    return stream;
}

bool CloseOutputStream(std::FILE* stream) {
    // The stream buffers: a full disk may only show when the buffer is flushed.
    bool flushed = std::fflush(stream) == 0;
    bool closed = std::fclose(stream) == 0;
    return flushed && closed;
}
