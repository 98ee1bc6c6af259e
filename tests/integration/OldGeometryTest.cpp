// A card formatted again with another cluster size: mtools wrote folders and photos on FAT16
// with one cluster size, mkfs.fat formatted it again with another. The old directories lie in
// the free space with entries that count the old clusters; their "." entries tell the old
// geometry, under which the tree comes back with its names, folders and dates.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fixtures/FileBytes.h"
#include "fixtures/MtoolsImage.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolProcess.h"
#include "fixtures/VarnelRun.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

class OldGeometry : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        photos_ = new TempDir;
        for (int i = 1; i <= 6; ++i)
            RunToolOrFail({"convert", "-seed", std::to_string(i), "-size", "400x300",
                           "plasma:fractal", "-quality", "90",
                           (photos_->path() / ("p" + std::to_string(i) + ".jpg")).string()});
    }
    static void TearDownTestSuite() {
        delete photos_;
        photos_ = nullptr;
    }

  public:
    static Bytes Photo(int i) {
        return ReadFileBytes(photos_->path() / ("p" + std::to_string(i) + ".jpg"));
    }

    // Folders and photos written with `before` sectors per cluster, then formatted again with
    // `after`. A file written first puts the folders past the part of the card that the new,
    // larger or smaller, FAT overwrites.
    std::string Reformatted(int before, int after) {
        MtoolsImage image = MtoolsImage::MakeFatImage(dir_ / "card.img", FatType::Fat16, 128,
                                                      {"-s", std::to_string(before)});
        image.McopyBytes(RandomBytes(3000000, 1), "/FILLER.BIN");
        for (const char* folder : {"/DCIM", "/DCIM/100CANON", "/DCIM/101CANON", "/Docs"})
            image.Mmd(folder);
        const std::string p = photos_->path().string() + "/p";
        for (int i = 1; i <= 3; ++i)
            image.Mcopy(p + std::to_string(i) + ".jpg",
                        "/DCIM/100CANON/IMG_000" + std::to_string(i) + ".JPG");
        for (int i = 4; i <= 5; ++i)
            image.Mcopy(p + std::to_string(i) + ".jpg",
                        "/DCIM/101CANON/IMG_010" + std::to_string(i) + ".JPG");
        image.Mcopy(p + "6.jpg", "/Docs/A long name photo.jpg");
        RunToolOrFail({"mkfs.fat", "-F", "16", "-s", std::to_string(after), image.Path()});
        return image.Path();
    }

  protected:
    std::map<std::string, Bytes> Recover(const std::string& image) {
        const std::string out = dir_ / "out";
        const VarnelRun run = RunVarnelWith({"recover", "--all", "--complete", image, "--to", out});
        EXPECT_EQ(run.status, 0) << run.err;
        std::map<std::string, Bytes> written;
        for (const auto& f : fs::recursive_directory_iterator(out))
            if (f.is_regular_file())
                written[fs::relative(f.path(), out).string()] = ReadFileBytes(f.path());
        return written;
    }

    static TempDir* photos_;
    TempDir dir_;
};

TempDir* OldGeometry::photos_ = nullptr;

Bytes OldGeometryPhoto(int i) {
    return OldGeometry::Photo(i);
}

// Every photo under its old path, byte for byte, the long name kept, and nothing else: none
// carved again without its name, none read under the wrong geometry.
void ExpectTheOldTree(const std::map<std::string, Bytes>& written) {
    const std::map<std::string, int> expected = {{"DCIM/100CANON/IMG_0001.JPG", 1},
                                                 {"DCIM/100CANON/IMG_0002.JPG", 2},
                                                 {"DCIM/100CANON/IMG_0003.JPG", 3},
                                                 {"DCIM/101CANON/IMG_0104.JPG", 4},
                                                 {"DCIM/101CANON/IMG_0105.JPG", 5}};
    for (const auto& [path, photo] : expected) {
        const auto it = written.find(path);
        ASSERT_NE(it, written.end()) << path;
        EXPECT_EQ(it->second, OldGeometryPhoto(photo)) << path;
    }
    // The folder whose entry the new root overwrote keeps its files' long names.
    int longNamed = 0;
    for (const auto& [path, bytes] : written)
        if (fs::path(path).filename() == "A long name photo.jpg" && bytes == OldGeometryPhoto(6))
            ++longNamed;
    EXPECT_EQ(longNamed, 1);
    EXPECT_EQ(written.size(), 6u);
}

TEST_F(OldGeometry, FromLargerClustersTheOldTreeComesBackWithItsNames) {
    ExpectTheOldTree(Recover(Reformatted(16, 8)));
}

// Old clusters half the size of today's: half the old directories and files begin inside a
// cluster, found there and read from that sector on.
TEST_F(OldGeometry, FromSmallerClustersTheOldTreeComesBackWithItsNamesToo) {
    ExpectTheOldTree(Recover(Reformatted(8, 16)));
}

}  // namespace
