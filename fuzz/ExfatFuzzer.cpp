// The exFAT volume on damaged metadata: no input may crash, hang, leak or read outside a
// buffer. An exFAT volume needs a megabyte, more than the fuzzers feed at once, so the input
// is laid over one region of a small sound volume (built once, with live and deleted files,
// a deleted tree and a fragmented file): its first byte picks the boot region, the FAT, the
// allocation bitmap or the directories and data, the rest replaces the bytes there. The volume
// is scanned and the first few files found are recovered into a private directory.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/CDaoViewDoc.h"
#include "app/MessageSink.h"
#include "fixtures/ExfatImageBuilder.h"
#include "fixtures/FatImageBuilder.h"
#include "scan/FoundEntry.h"
#include "volume/ExfatVolume.h"
#include "volume/Fat32Volume.h"
#include "volume/FatVolume.h"

namespace {

constexpr int kFilesRecoveredPerScan = 4;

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

struct Base {
    std::vector<uint8_t> image;
    std::vector<size_t> regions;  // byte offsets the first input byte chooses from
};

const Base& BaseVolume() {
    static const Base base = [] {
        ExfatImageOptions o;
        o.volumeBytes = 1 << 20;
        o.sectorsPerCluster = 1;  // 512-byte clusters: many directory clusters in little space
        o.directoryClusters = 2;
        ExfatImageBuilder b(o);
        b.AddDirectory("/DCIM");
        b.AddFile("/DCIM/IMG_0001.JPG", PatternBytes(3000, 1));
        b.AddFile("/DCIM/Ein langer Name über zwei Einträge.jpg", PatternBytes(700, 2));
        b.AddDirectory("/DCIM/Trip");
        b.AddFile("/DCIM/Trip/note.txt", PatternBytes(100, 3));
        ExfatFileOptions fragmented;
        const uint32_t at = b.FirstCluster("/DCIM") + 40;
        fragmented.clusters = {at, at + 3, at + 1};
        b.AddFile("/frag.bin", PatternBytes(1400, 4), fragmented);
        b.AddFile("/keep.bin", PatternBytes(900, 5));
        b.Delete("/DCIM/IMG_0001.JPG");
        b.Delete("/frag.bin", true);
        b.Delete("/DCIM/Trip");
        Base made;
        made.image = b.Image();
        made.regions = {0, size_t{b.fatOffset} * 512, b.ClusterOffset(2),
                        b.ClusterOffset(b.rootCluster)};
        return made;
    }();
    return base;
}

class MemoryImage {
  public:
    explicit MemoryImage(const std::vector<uint8_t>& bytes)
        : fd_(memfd_create("varnel-exfat-fuzz", MFD_CLOEXEC)) {
        if (fd_ < 0) std::abort();
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "varnel-exfat-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    OutputRoot() = pattern;
    std::atexit(RemoveOutputRoot);
    BaseVolume();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const Base& base = BaseVolume();
    std::vector<uint8_t> image = base.image;
    const size_t at = base.regions[data[0] % base.regions.size()];
    const size_t count = std::min(size - 1, image.size() - at);
    std::copy_n(data + 1, count, image.begin() + static_cast<std::ptrdiff_t>(at));

    MemoryImage file(image);
    DiscardingSink sink;
    CDaoViewDoc doc(sink, PlatformInfo{});
    doc.m_strDestination = OutputRoot().string();
    std::string error;
    const std::vector<char> letters = doc.m_driveTable.BindSource(file.Path(), 0, error);
    if (letters.empty()) return 0;
    doc.OnDrive(DriveCommandId(letters.front()));
    if (ExfatVolume* volume = doc.m_pExfatVolume.get()) {
        int recovered = 0;
        for (int i = 0; i < volume->entries.GetSize() && recovered < kFilesRecoveredPerScan; ++i) {
            if (volume->entries[i].kind != KIND_FILE) continue;
            volume->RecoverEntry(i);
            ++recovered;
        }
        volume->IsSameDisk();
    }
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(OutputRoot(), ignored))
        std::filesystem::remove_all(entry.path(), ignored);
    return 0;
}
