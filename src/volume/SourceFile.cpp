/*
 * Owns the read-only descriptors of one source and offers reads through the page cache and past
 * it. Open and both copying methods hand their new descriptor to Adopt, which checks it, takes
 * ownership and records kind and size. ReadPastCache opens a second, O_DIRECT descriptor on first
 * use and falls back to ReadExact without one. Since that descriptor is set up inside a const
 * method without a lock, concurrent first calls on one object need outside synchronisation.
 */
#include "volume/SourceFile.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "volume/ReadBuffer.h"

namespace {

constexpr uint32_t kImageSectorSize = 512;

uint64_t BlockDeviceSize(int fd) {
    uint64_t bytes = 0;
    return ioctl(fd, BLKGETSIZE64, &bytes) == 0 ? bytes : 0;
}

// cachestat(2) as the kernel declares it: glibc has no wrapper, older headers no number (the
// same on every architecture, new calls share one table).
constexpr long kCachestatCall = 451;
// Passed to the kernel by address, as is Cachestat below, so field order and widths are part of
// the system call's interface.
struct CachestatRange {
    uint64_t offset;
    uint64_t length;
};
struct Cachestat {
    uint64_t cached;
    uint64_t dirty;
    uint64_t writeback;
    uint64_t evicted;
    uint64_t recentlyEvicted;
};

}  // namespace

SourceFile::~SourceFile() {
    Close();
}

// The moved-from object is left with -1 in both descriptors, so its destructor closes nothing and
// each descriptor keeps a single owner.
SourceFile::SourceFile(SourceFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      directFd_(std::exchange(other.directFd_, -1)),
      directTried_(std::exchange(other.directTried_, false)),
      blockDevice_(other.blockDevice_),
      rdev_(other.rdev_),
      size_(other.size_) {}

SourceFile& SourceFile::operator=(SourceFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        directFd_ = std::exchange(other.directFd_, -1);
        directTried_ = std::exchange(other.directTried_, false);
        blockDevice_ = other.blockDevice_;
        rdev_ = other.rdev_;
        size_ = other.size_;
    }
    return *this;
}

// Clearing `directTried_` lets the next source adopted by this object make its own O_DIRECT
// attempt.
void SourceFile::Close() {
    if (fd_ >= 0) close(fd_);
    if (directFd_ >= 0) close(directFd_);
    fd_ = -1;
    directFd_ = -1;
    directTried_ = false;
}

int SourceFile::Open(const std::string& path) {
    Close();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno;
    return Adopt(fd);
}

// Each check runs only while `error` is 0, so the first failure is the one returned. The members
// are set after the last check; a refused descriptor leaves the object closed.
int SourceFile::Adopt(int fd) {
    Close();
    struct stat st {};
    const int flags = fcntl(fd, F_GETFL);
    int error = flags >= 0 && fstat(fd, &st) == 0 ? 0 : errno;
    if (error == 0 && (flags & O_ACCMODE) != O_RDONLY) error = EACCES;
    if (error == 0 && !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) error = ENODEV;
    // Open passes O_NONBLOCK only to get through the open itself; it is cleared here so that later
    // reads wait for their data.
    if (error == 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) error = errno;
    if (error == 0 && fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) error = errno;
    if (error != 0) {
        close(fd);
        return error;
    }
    fd_ = fd;
    blockDevice_ = S_ISBLK(st.st_mode);
    rdev_ = blockDevice_ ? st.st_rdev : 0;
    size_ = blockDevice_ ? BlockDeviceSize(fd) : static_cast<uint64_t>(st.st_size);
    return 0;
}

int SourceFile::Duplicate(SourceFile& copy) const {
    if (fd_ < 0) return EBADF;
    // The duplicate shares the open file description, file position included. That does not
    // disturb reads here, because pread takes its own offset.
    const int fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    return fd >= 0 ? copy.Adopt(fd) : errno;
}

int SourceFile::OpenForScatteredReads(SourceFile& copy) const {
    if (fd_ < 0) return EBADF;
    // Opening the /proc entry creates a new open file description, whereas F_DUPFD would share the
    // existing one and the random-access advice with it.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    const int fd = open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno;
    if (const int error = copy.Adopt(fd); error != 0) return error;
    // posix_fadvise returns its error number instead of setting errno. A length of 0 extends the
    // advice to the end of the file.
    const int error = posix_fadvise(copy.fd_, 0, 0, POSIX_FADV_RANDOM);
    if (error != 0) copy.Close();
    return error;
}

bool SourceFile::ReadExact(uint64_t offset, size_t size, uint8_t* out) const {
    if (fd_ < 0) return false;
    size_t done = 0;
    while (done < size) {
        const uint64_t at = offset + done;
        // The first test catches a wrapped sum, the second an offset that a signed off_t cannot
        // hold.
        if (at < offset || at > static_cast<uint64_t>(INT64_MAX)) return false;
        const ssize_t got = pread(fd_, out + done, size - done, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        // pread does not set errno at the end of the file, so without this line a caller would see
        // a stale value.
        if (got == 0) errno = ENODATA;  // the end of the source before `size` bytes
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

bool SourceFile::InPageCache(uint64_t offset, uint64_t size) const {
    if (fd_ < 0 || size == 0) return false;
    static const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    CachestatRange range{offset, size};
    Cachestat stat{};
    if (syscall(kCachestatCall, fd_, &range, &stat, 0) != 0) return false;
    // Counts the pages the range touches, partial ones included. With 4096-byte pages, 200 bytes
    // at 4000 give (4200 + 4095) / 4096 - 0 = 2 pages.
    const uint64_t pages = (offset + size + page - 1) / page - offset / page;
    return stat.cached >= pages;
}

int SourceFile::ReadPastCache(uint64_t offset, size_t size, uint8_t* out) const {
    if (fd_ < 0) return EBADF;
    if (!directTried_) {
        // The same file or device through this descriptor, which a descriptor handed over by
        // the desktop's disk service can be reopened by too.
        directTried_ = true;
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        directFd_ = open(self.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECT);
    }
    if (directFd_ >= 0) {
        const int error = ReadDirectWindow(offset, size, out);
        // Any result but EINVAL is final, so a real device error is not hidden by a second read
        // through the cache.
        if (error != EINVAL) return error;
        // The file system opened the file for O_DIRECT but takes no reads of this size or
        // place (a FUSE file, tmpfs): its cache reads from now on.
        close(directFd_);
        directFd_ = -1;
    }
    return ReadExact(offset, size, out) ? 0 : errno;
}

// O_DIRECT reads whole logical sectors into aligned memory: the window of them that covers
// the request (a 512-byte sector of a volume on a 4096-byte-sector device is read with its
// device sector).
int SourceFile::ReadDirectWindow(uint64_t offset, size_t size, uint8_t* out) const {
    // With 4096-byte sectors, 512 bytes at 4608 give the window 4096 to 8192; `needed` is 1024 and
    // the copy starts 512 bytes into the buffer.
    const uint64_t unit = blockDevice_ ? LogicalSectorSize() : kImageSectorSize;
    const uint64_t first = offset / unit * unit;
    const uint64_t end = (offset + size + unit - 1) / unit * unit;
    const size_t needed = static_cast<size_t>(offset + size - first);
    ReadBuffer aligned(static_cast<size_t>(end - first));
    size_t done = 0;
    // The loop asks for the whole window but is content with `needed` bytes. An image of 1000
    // bytes can thus serve its last 488 from offset 512, although the window runs to 1024.
    while (done < needed) {
        const ssize_t got = pread(directFd_, aligned.data() + done, end - first - done,
                                  static_cast<off_t>(first + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return ENODATA;
        done += static_cast<size_t>(got);
    }
    std::memcpy(out, aligned.data() + (offset - first), size);
    return 0;
}

// The answer is never 0, even when the ioctl fails, so ReadDirectWindow can divide by it.
uint32_t SourceFile::LogicalSectorSize() const {
    int bytes = 0;
    if (blockDevice_ && ioctl(fd_, BLKSSZGET, &bytes) == 0 && bytes > 0) {
        return static_cast<uint32_t>(bytes);
    }
    return kImageSectorSize;
}
