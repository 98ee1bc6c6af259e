#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

// One image file or block device opened read-only. Every path from Varnel to a scanned disk
// goes through this class, so that no source is ever opened for writing. Closes its
// descriptor when it goes.
class SourceFile {
  public:
    SourceFile() = default;
    ~SourceFile();
    SourceFile(SourceFile&& other) noexcept;
    SourceFile& operator=(SourceFile&& other) noexcept;
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    // Opens `path` read-only. Returns 0 or the errno value; only regular files and block
    // devices are accepted (ENODEV otherwise). The open itself is non-blocking, so that a
    // named pipe or a drive without media cannot hang it; reads then block as usual.
    int Open(const std::string& path);
    // Takes over `fd`, a descriptor opened by someone else (the desktop's disk service opens
    // devices for users who may not), on the terms Open keeps: read-only, a regular file or a
    // block device. Returns 0 or the errno value (EACCES for a descriptor open for writing);
    // `fd` is closed when it is refused.
    int Adopt(int fd);
    // Opens `copy` as a second descriptor of the same open source. Returns 0 or the errno value.
    int Duplicate(SourceFile& copy) const;
    // Opens `copy` on the same file or device with an open file description of its own (a
    // Duplicate shares its read-ahead state and advice), told that its reads are scattered: the
    // kernel then reads what is asked and nothing around it. Returns 0 or the errno value (a
    // descriptor granted by the desktop's disk service may be the only way in).
    int OpenForScatteredReads(SourceFile& copy) const;
    bool IsOpen() const { return fd_ >= 0; }
    // The read-only descriptor, for libraries that read through one (libblkid); -1 when closed.
    int Descriptor() const { return fd_; }

    // Reads exactly `size` bytes at `offset`, retrying interrupted and partial reads; false
    // when any byte could not be read (end of the source included), errno then saying why
    // (ENODATA for the end of the source).
    bool ReadExact(uint64_t offset, size_t size, uint8_t* out) const;
    // Whether every byte from `offset` on for `size` bytes is in the kernel's page cache, so
    // that reading it costs a copy and asks the device nothing. False where the kernel cannot
    // tell (before Linux 6.5, or where it keeps the answer from this process).
    bool InPageCache(uint64_t offset, uint64_t size) const;
    // Reads past the page cache: a block device's cache reads and fails a whole page of
    // 4 KiB, so one bad sector would cost its seven neighbours; O_DIRECT asks the device for
    // these sectors only (the logical sectors that cover them, where the device's are larger).
    // Where the file system refuses O_DIRECT (tmpfs, a FUSE file), as ReadExact reads. 0, or
    // the errno value of the failure.
    int ReadPastCache(uint64_t offset, size_t size, uint8_t* out) const;
    bool IsBlockDevice() const { return blockDevice_; }
    dev_t DeviceNumber() const { return rdev_; }  // block devices only
    uint64_t Size() const { return size_; }       // bytes; 0 when the size is unknown
    // The logical sector size of a block device (BLKSSZGET); 512 for an image file.
    uint32_t LogicalSectorSize() const;

  private:
    void Close();
    int ReadDirectWindow(uint64_t offset, size_t size, uint8_t* out) const;

    int fd_ = -1;
    mutable int directFd_ = -1;  // the source opened once more with O_DIRECT, on first use
    mutable bool directTried_ = false;
    bool blockDevice_ = false;
    dev_t rdev_ = 0;
    uint64_t size_ = 0;
};
