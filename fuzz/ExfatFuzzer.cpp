// The exFAT volume on damaged metadata: no input may crash, hang, leak or read outside a
// buffer. An exFAT volume needs a megabyte, more than the fuzzers feed at once, so the input
// is laid over one region of a small sound volume (built once, with live and deleted files,
// a deleted tree and a fragmented file): its first byte picks the boot region, the FAT, the
// allocation bitmap or the directories and data, the rest replaces the bytes there. The volume
// is scanned with the complete scan off and on, and the first few files found are recovered
// into a private directory.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzHarness.h"
#include "fixtures/ExfatImageBuilder.h"
#include "fixtures/FatImageBuilder.h"

namespace {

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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MakeFuzzOutputRoot("varnel-exfat-fuzz");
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
    ScanAndRecoverImage(MemoryImage(image.data(), image.size()), 1);
    return 0;
}
