#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

class Document;

// What the fuzz targets of the drive command share: a private directory that recovered files
// go to, made once and removed at exit; the input as an image file; and a scan of one drive
// followed by the recovery of the first files found.

// Makes the output directory (in LLVMFuzzerInitialize); `name` begins its name.
void MakeFuzzOutputRoot(const std::string& name);
const std::filesystem::path& FuzzOutputRoot();

// An in-memory file holding the input; closed when the object goes.
class MemoryImage {
  public:
    MemoryImage(const uint8_t* data, size_t size);
    ~MemoryImage();
    MemoryImage(const MemoryImage&) = delete;
    MemoryImage& operator=(const MemoryImage&) = delete;

    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

  private:
    int fd_;
};

// Binds `image` in a document that shows nothing and, for its first `drives` drives, scans
// each with the complete scan off and on and recovers its first few files into the output
// directory, emptied again afterwards.
void ScanAndRecoverImage(const MemoryImage& image, size_t drives);
