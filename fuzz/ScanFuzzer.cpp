// The drive command and the recovery engine on an arbitrary image: no input may crash, hang,
// leak or read outside a buffer. The input is bound as an image file (a memfd, through its
// /proc path) and scanned with the complete scan off and on; the first few files found are
// recovered into a private directory that is emptied after every input.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/CDaoViewDoc.h"
#include "app/MessageSink.h"
#include "scan/FoundEntry.h"
#include "volume/Fat32Volume.h"
#include "volume/FatVolume.h"

namespace {

constexpr int kFilesRecoveredPerScan = 4;
constexpr size_t kBoundLettersScanned = 2;

class DiscardingSink : public MessageSink {
  public:
    void AfxMessageBox(const std::string&, unsigned) override {}
};

std::filesystem::path& OutputRoot() {
    static std::filesystem::path root;
    return root;
}

void RemoveOutputRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(OutputRoot(), ignored);
}

void EmptyDirectory(const std::filesystem::path& directory) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(directory, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

// An in-memory file holding the input; closed when the object goes.
class MemoryImage {
  public:
    MemoryImage(const uint8_t* data, size_t size) : fd_(memfd_create("varnel-fuzz", MFD_CLOEXEC)) {
        if (fd_ < 0) std::abort();
        size_t done = 0;
        while (done < size) {
            const ssize_t n = write(fd_, data + done, size - done);
            if (n <= 0) std::abort();
            done += static_cast<size_t>(n);
        }
    }
    ~MemoryImage() { close(fd_); }
    MemoryImage(const MemoryImage&) = delete;
    MemoryImage& operator=(const MemoryImage&) = delete;

    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

  private:
    int fd_;
};

template <class Volume>
void RecoverFirstFiles(Volume& volume) {
    int recovered = 0;
    for (int i = 0; i < volume.entries.GetSize() && recovered < kFilesRecoveredPerScan; ++i) {
        if (volume.entries[i].kind != KIND_FILE) continue;
        volume.RecoverEntry(i);
        ++recovered;
    }
    volume.IsSameDisk();
    EmptyDirectory(OutputRoot());
}

void ScanAndRecover(CDaoViewDoc& doc, char letter, bool completeScan) {
    doc.m_bCompleteScan = completeScan;
    doc.OnDrive(DriveCommandId(letter));
    if (!doc.HasVolume()) return;
    doc.WithVolume([](auto& volume) { RecoverFirstFiles(volume); }, [] {});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (std::filesystem::temp_directory_path() / "varnel-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    OutputRoot() = pattern;
    std::atexit(RemoveOutputRoot);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryImage image(data, size);
    DiscardingSink sink;
    CDaoViewDoc doc(sink, PlatformInfo{});
    doc.m_strDestination = OutputRoot().string();
    std::string error;
    const std::vector<char> letters = doc.m_driveTable.BindSource(image.Path(), 0, error);
    for (size_t k = 0; k < letters.size() && k < kBoundLettersScanned; ++k) {
        ScanAndRecover(doc, letters[k], false);
        ScanAndRecover(doc, letters[k], true);
    }
    return 0;
}
