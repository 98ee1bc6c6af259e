/*
 * Runs the drive command on bytes held in memory. The bytes are copied into a memfd, its /proc
 * path is bound in a fresh document, and each drive scanned goes through OnDrive and then the
 * recovery of its first files. The output root is shared by the whole process, so
 * MakeFuzzOutputRoot must run before the first scan.
 */
#include "FuzzHarness.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

#include "app/AnyVolume.h"
#include "app/Document.h"
#include "exfat/ExfatRecovery.h"
#include "exfat/ExfatVolume.h"
#include "fat/Fat32Volume.h"
#include "fat/FatVolume.h"
#include "recover/RecoverEngineImpl.h"
#include "scan/FoundEntry.h"
#include "seams/MessageSink.h"

namespace {

constexpr int kFilesRecoveredPerScan = 4;

class DiscardingSink : public MessageSink {
  public:
    void Show(const std::string&, unsigned) override {}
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

template <class Volume>
void RecoverFirstFiles(Volume& volume, const FoundEntryArray& entries) {
    int recovered = 0;
    for (int i = 0; i < entries.GetSize() && recovered < kFilesRecoveredPerScan; ++i) {
        if (entries[i].kind != KIND_FILE) continue;
        RecoverFoundEntry(volume, entries[i], OutputRoot().string());
        // Failed attempts count too, so a damaged volume with thousands of entries still costs at
        // most four.
        ++recovered;
    }
    volume.IsSameDisk();
    EmptyDirectory(OutputRoot());
}

void ScanAndRecover(Document& doc, char letter, bool completeScan) {
    doc.scanRequest.completeScan = completeScan;
    doc.OnDrive(DriveCommandId(letter));
    if (!doc.HasVolume()) return;
    // Owned by the document's scan; the next OnDrive frees it.
    const FoundEntryArray& entries = *doc.CurrentEntries();
    doc.WithVolume([&entries](auto& volume) { RecoverFirstFiles(volume, entries); }, [] {});
}

}  // namespace

void MakeFuzzOutputRoot(const std::string& name) {
    std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    OutputRoot() = pattern;
    // The static path was constructed above, so at exit this handler runs before its destructor.
    std::atexit(RemoveOutputRoot);
}

const std::filesystem::path& FuzzOutputRoot() {
    return OutputRoot();
}

MemoryImage::MemoryImage(const uint8_t* data, size_t size)
    : fd_(memfd_create("varnel-fuzz", MFD_CLOEXEC)) {
    if (fd_ < 0) std::abort();
    size_t done = 0;
    while (done < size) {
        // write may take fewer bytes than asked, so the loop resumes at `done`.
        const ssize_t n = write(fd_, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
}

MemoryImage::~MemoryImage() {
    close(fd_);
}

// `image` must outlive the call, since its path names the open descriptor; a temporary argument
// does.
void ScanAndRecoverImage(const MemoryImage& image, size_t drives) {
    DiscardingSink sink;
    Document doc(sink, PlatformInfo{});
    std::string error;
    const std::vector<char> letters = doc.driveTable.BindSource(image.Path(), 0, error);
    for (size_t k = 0; k < letters.size() && k < drives; ++k) {
        ScanAndRecover(doc, letters[k], false);
        // The second command also releases the volume the first one left.
        ScanAndRecover(doc, letters[k], true);
    }
}
