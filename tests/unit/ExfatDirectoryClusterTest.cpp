#include "exfat/ExfatDirectoryCluster.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "exfat/ExfatEntrySet.h"
#include "exfat/ExfatUpcase.h"
#include "fixtures/ExfatImageBuilder.h"
#include "fixtures/FatImageBuilder.h"
#include "volume/ExfatLayout.h"
#include "volume/LittleEndian.h"

namespace {

// One directory cluster as a driver leaves it after two deletes: a set of four entries
// (two name entries), then one of three, then the end marker and zero fill.
struct DirectoryCluster {
    ExfatImageBuilder b;
    std::vector<uint8_t> bytes;
    ExfatUpcaseTable upcase;
    ExfatClusterRules rules;
    DirectoryCluster() {
        const uint32_t dir = b.AddDirectory("/D");
        b.AddFile("/D/a name longer than fifteen.txt", PatternBytes(5000));
        b.AddFile("/D/b.txt", PatternBytes(100));
        b.Delete("/D/a name longer than fifteen.txt");
        b.Delete("/D/b.txt");
        const auto at = b.Image().begin() + static_cast<long>(b.ClusterOffset(dir));
        bytes.assign(at, at + b.bytesPerCluster);
        const std::vector<uint8_t> table = ExfatCompressedUpcaseTable();
        upcase.Load(table.data(), table.size());
        rules = {b.clusterCount + 2, b.clusterCount, b.bytesPerCluster, &upcase};
    }
    uint8_t* Entry(size_t k) { return bytes.data() + k * EXFAT_ENTRY_SIZE; }
    // The set at entry `k` made live again, with its checksum as a driver writes it.
    void MakeLive(size_t k, size_t count) {
        for (size_t i = 0; i < count; ++i) Entry(k + i)[0] |= EXFAT_IN_USE;
        WriteLe16(Entry(k) + EXFAT_SET_CHECKSUM, ExfatSetChecksum(Entry(k), count));
    }
};

struct Case {
    const char* what;
    std::function<void(DirectoryCluster&)> change;
    bool directory;
};

}  // namespace

TEST(ExfatDirectoryCluster, OnlyWhatADriverWritesIsADirectory) {
    const Case cases[] = {
        {"as the driver left it", [](DirectoryCluster&) {}, true},
        {"a shorter live set took the first entries of the longer one",
         [](DirectoryCluster& c) {
             // The three-entry set copied over the four-entry one: one name entry is left over.
             std::copy_n(c.Entry(4), 3 * EXFAT_ENTRY_SIZE, c.Entry(0));
             c.MakeLive(0, 3);
         },
         true},
        {"a deleted set changed since (checksum)",
         [](DirectoryCluster& c) { c.Entry(0)[EXFAT_SET_CHECKSUM] ^= 1; }, true},
        {"a live set whose checksum fails",
         [](DirectoryCluster& c) {
             c.MakeLive(4, 3);
             c.Entry(4)[EXFAT_SET_CHECKSUM] ^= 1;
         },
         false},
        {"a name hash that fails",
         [](DirectoryCluster& c) {
             c.Entry(1)[EXFAT_NAME_HASH] ^= 1;
             c.Entry(5)[EXFAT_NAME_HASH] ^= 1;
         },
         false},
        {"a reserved byte of a stream extension set",
         [](DirectoryCluster& c) { c.Entry(5)[16] = 1; }, false},
        {"an unknown entry type", [](DirectoryCluster& c) { c.Entry(7)[0] = 0x9F; }, false},
        {"a byte after the end marker", [](DirectoryCluster& c) { c.Entry(100)[31] = 1; }, false},
        {"a file past the end of the heap",
         [](DirectoryCluster& c) {
             WriteLe32(c.Entry(5) + EXFAT_STREAM_FIRST_CLUSTER, c.rules.clusterLimit);
             WriteLe16(c.Entry(4) + EXFAT_SET_CHECKSUM, ExfatSetChecksum(c.Entry(4), 3));
             c.Entry(0)[0] = 0x03;  // the other set gone: only this one is evidence
         },
         false},
    };
    for (const Case& c : cases) {
        DirectoryCluster cluster;
        c.change(cluster);
        const ExfatClusterShape shape = ClassifyExfatDirectoryCluster(
            cluster.bytes.data(), cluster.bytes.size(), cluster.rules);
        EXPECT_EQ(shape.directory, c.directory) << c.what;
    }
}
