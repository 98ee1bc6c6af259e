// A directory's clusters that lie one after another on the disk are read in one request: the
// walk asks a slow card once per directory, not once per cluster.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/FatImageBuilder.h"
#include "fixtures/ProcessReads.h"
#include "fixtures/ScannedDrive.h"

namespace {

// A folder of `files` empty files (entries only, so its clusters follow each other), a third
// of them deleted.
uint64_t ReadCallsOfScan(int files) {
    FatImageBuilder b(FatType::Fat16);
    b.AddDirectory("/FOLDER");
    for (int i = 0; i < files; ++i) b.AddFile("/FOLDER/F" + std::to_string(i) + ".TXT", "");
    for (int i = 0; i < files; i += 3) b.DeleteFile("/FOLDER/F" + std::to_string(i) + ".TXT");
    ScannedDrive d;
    d.Bind(b);
    const uint64_t before = ReadCallsSoFar();
    d.Rescan();
    const uint64_t calls = ReadCallsSoFar() - before;
    EXPECT_GT(d.FoundCount(), files / 3);
    return calls;
}

TEST(DirectoryReads, AFolderOfManyClustersIsOneRequest) {
    const uint64_t clusterBytes = FatImageBuilder(FatType::Fat16).Geometry().bytesPerCluster;
    const int oneCluster = static_cast<int>(clusterBytes / 32) - 2;  // "." and ".." too
    EXPECT_EQ(ReadCallsOfScan(8 * oneCluster), ReadCallsOfScan(oneCluster));
}

}  // namespace
