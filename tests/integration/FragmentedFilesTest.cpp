// Files that lie in pieces around other deleted files, written by real drivers: mtools on
// FAT32 (its next-free hint set back to the start, so that a new file fills the gaps that
// deleted ones left, as a driver without the hint does) and exfat-fuse. A deleted file read
// from its start over the free clusters after it must step over what the other found files
// claim, and come back byte for byte; the files it stepped around too.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/FileBytes.h"
#include "fixtures/FuseLoopVolume.h"
#include "fixtures/MtoolsImage.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolProcess.h"
#include "fixtures/VarnelRun.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Photos of several sizes, made once for the suite.
class Photos {
  public:
    static const Photos& Get() {
        static const Photos photos;
        return photos;
    }
    std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }

  private:
    Photos() {
        RunToolOrFail({"convert", "-seed", "3", "-size", "200x150", "plasma:fractal", "-quality",
                       "90", Path("small.jpg")});
        RunToolOrFail({"convert", "-seed", "4", "-size", "400x300", "plasma:fractal", "-quality",
                       "90", Path("large.jpg")});
        for (const char* gap : {"gap2.jpg", "gap3.jpg"})
            RunToolOrFail({"convert", "-seed", gap[3] == '2' ? "5" : "6", "-size", "80x60",
                           "plasma:fractal", Path(gap)});
    }
    TempDir dir_;
};

// The FAT32 FSInfo sector's next-free hint (sector 1 as mkfs.fat lays it out): 2 makes mtools
// take the first free clusters of the volume.
void SearchFromTheStart(const std::string& image) {
    std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
    const char hint[4] = {2, 0, 0, 0};
    f.seekp(512 + 492);
    f.write(hint, 4);
}

struct Listed {
    std::string rating;
    std::string reason;
};

class FragmentedFiles : public ::testing::Test {
  protected:
    // Every record of `list -v -f json`, by size (the sizes of the test's files differ).
    std::map<uint64_t, Listed> ListBySize(const std::string& image, bool complete = false) {
        std::vector<std::string> args = {"list", "-v", "-f", "json", image};
        if (complete) args.push_back("-c");
        const VarnelRun list = RunVarnelWith(args);
        EXPECT_EQ(list.status, 0) << list.err;
        std::map<uint64_t, Listed> bySize;
        for (const auto& r : nlohmann::json::parse(list.out))
            if (r["kind"] == "file" || r["kind"] == "carved")
                bySize[r["size"].get<uint64_t>()] = {r["rating"], r["reason"]};
        return bySize;
    }

    // The contents of every file `recover --all` writes.
    std::multiset<Bytes> Recovered(const std::string& image, bool complete = false) {
        const std::string out = dir_ / "out";
        fs::remove_all(out);
        std::vector<std::string> args = {"recover", "--all", image, "--to", out};
        if (complete) args.push_back("--complete");
        const VarnelRun run = RunVarnelWith(args);
        EXPECT_EQ(run.status, 0) << run.err;
        std::multiset<Bytes> written;
        for (const auto& f : fs::recursive_directory_iterator(out))
            if (f.is_regular_file()) written.insert(ReadFileBytes(f.path()));
        return written;
    }

    // A FAT32 card of 512-byte clusters: a gap file, the photo B, the gap deleted, the photo A
    // written into the gap and on after B; then two photos with a live file between them and
    // the bytes X after them, the photos deleted, T written over them and on after X. One
    // photo's deleted entry stays: its start now holds T's bytes, which are no photo, so it is
    // no evidence to step over.
    MtoolsImage CardWithPieces() {
        const Photos& p = Photos::Get();
        MtoolsImage image =
            MtoolsImage::MakeFatImage(dir_ / "card.img", FatType::Fat32, 40, {"-s", "1"});
        image.McopyBytes(RandomBytes(10240, 1), "/GAP1.BIN");
        image.Mcopy(p.Path("small.jpg"), "/BEACH.JPG");
        image.Mdel("/GAP1.BIN");
        SearchFromTheStart(image.Path());
        image.Mcopy(p.Path("large.jpg"), "/A.JPG");
        image.Mcopy(p.Path("gap2.jpg"), "/GAP2.JPG");
        image.McopyBytes(RandomBytes(2048, 3), "/LIVE.TXT");
        image.Mcopy(p.Path("gap3.jpg"), "/GAP3.JPG");
        image.McopyBytes(x_, "/X.BIN");
        image.Mdel("/GAP2.JPG");
        image.Mdel("/GAP3.JPG");
        SearchFromTheStart(image.Path());
        image.McopyBytes(t_, "/T.BIN");
        for (const char* name : {"/A.JPG", "/BEACH.JPG", "/T.BIN", "/X.BIN"}) image.Mdel(name);
        return image;
    }

    TempDir dir_;
    const Bytes x_ = RandomBytes(3000, 5);
    const Bytes t_ = RandomBytes(20000, 6);
};

TEST_F(FragmentedFiles, DeletedFilesInTheGapsAreSteppedOverAndAllComeBackWhole) {
    const Photos& p = Photos::Get();
    const MtoolsImage image = CardWithPieces();
    const std::multiset<Bytes> written = Recovered(image.Path());
    for (const Bytes& whole :
         {ReadFileBytes(p.Path("large.jpg")), ReadFileBytes(p.Path("small.jpg")), x_, t_})
        EXPECT_EQ(written.count(whole), 1u) << whole.size() << " bytes not recovered whole";
}

// The file read around others is fair, its reason naming the clusters stepped over; the photo
// it stepped around is good where its content confirms it, the bytes X (no type to check)
// are fair: a start and a size fit an old entry whose clusters the other file took, too.
TEST_F(FragmentedFiles, TheRatingsSayWhatWasSteppedOver) {
    const Photos& p = Photos::Get();
    const MtoolsImage image = CardWithPieces();
    std::map<uint64_t, Listed> listed = ListBySize(image.Path());
    const Listed a = listed[ReadFileBytes(p.Path("large.jpg")).size()];
    EXPECT_EQ(a.rating, "fair");
    EXPECT_EQ(a.reason.rfind("read in 2 pieces around clusters ", 0), 0u) << a.reason;
    EXPECT_NE(a.reason.find("EACH.JPG"), std::string::npos) << a.reason;
    const Listed b = listed[ReadFileBytes(p.Path("small.jpg")).size()];
    EXPECT_EQ(b.rating, "good") << b.reason;
    const Listed t = listed[t_.size()];
    EXPECT_EQ(t.rating, "fair");
    EXPECT_EQ(t.reason.rfind("read in 3 pieces around clusters ", 0), 0u) << t.reason;
    const Listed x = listed[x_.size()];
    EXPECT_EQ(x.rating, "fair");
    EXPECT_NE(x.reason.find("shares clusters with"), std::string::npos) << x.reason;
}

// A photo whose entry is gone is carved over the free clusters after its start, stepping over
// the deleted photo that lies in its gap instead of ending there as damaged.
TEST_F(FragmentedFiles, ACarvedPhotoStepsOverAFoundFileInItsGap) {
    const Photos& p = Photos::Get();
    MtoolsImage image =
        MtoolsImage::MakeFatImage(dir_ / "card.img", FatType::Fat32, 40, {"-s", "1"});
    image.McopyBytes(RandomBytes(10240, 1), "/GAP1.BIN");
    image.Mcopy(p.Path("small.jpg"), "/BEACH.JPG");
    image.Mdel("/GAP1.BIN");
    SearchFromTheStart(image.Path());
    image.Mcopy(p.Path("large.jpg"), "/A.JPG");
    image.Mdel("/A.JPG");
    image.Mdel("/BEACH.JPG");
    // A new file takes the first free directory slot (A's) from a cluster far away.
    std::fstream(image.Path(), std::ios::binary | std::ios::in | std::ios::out)
        .seekp(512 + 492)
        .write("\x40\x9c\x00\x00", 4);
    image.McopyBytes(RandomBytes(100, 7), "/NEW.TXT");
    const Bytes large = ReadFileBytes(p.Path("large.jpg"));
    const Listed a = ListBySize(image.Path(), true)[large.size()];
    EXPECT_EQ(a.rating, "fair");
    EXPECT_NE(a.reason.find("JPEG complete"), std::string::npos) << a.reason;
    EXPECT_NE(a.reason.find("read in 2 pieces around clusters"), std::string::npos) << a.reason;
    EXPECT_EQ(Recovered(image.Path(), true).count(large), 1u);
}

// Where `needle` first stands in `haystack` (libc's search: a card is tens of MiB), or -1.
std::streamoff Find(const Bytes& haystack, const uint8_t* needle, size_t length) {
    const void* at = memmem(haystack.data(), haystack.size(), needle, length);
    return at == nullptr ? -1 : static_cast<const uint8_t*>(at) - haystack.data();
}

// Zeroes the 32-byte entry whose 8.3 name ends in `tail` (its first byte, deleted, is gone):
// as if a later file had taken the slot.
void WipeEntry(const std::string& image, const std::string& tail) {
    const std::streamoff at =
        Find(ReadFileBytes(image), reinterpret_cast<const uint8_t*>(tail.data()), tail.size());
    ASSERT_GT(at, 0) << tail;
    std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(at - 1);
    f.write(std::string(32, '\0').data(), 32);
}

// A photo in two pieces around bytes whose entry is gone: nothing claims the gap, so only the
// decoded photo tells where its first piece ends and its second begins. The complete scan
// decodes it and finds its second piece; a listing does not decode photos.
TEST_F(FragmentedFiles, APhotoAroundBytesNoEntryNamesIsPutTogetherByDecodingIt) {
    const Photos& p = Photos::Get();
    MtoolsImage image =
        MtoolsImage::MakeFatImage(dir_ / "card.img", FatType::Fat32, 40, {"-s", "1"});
    image.McopyBytes(RandomBytes(10240, 1), "/GAP1.BIN");
    image.McopyBytes(x_, "/MIDDLE.BIN");
    image.Mdel("/GAP1.BIN");
    SearchFromTheStart(image.Path());
    image.Mcopy(p.Path("large.jpg"), "/A.JPG");
    image.Mdel("/A.JPG");
    image.Mdel("/MIDDLE.BIN");
    WipeEntry(image.Path(), "IDDLE  BIN");
    const Bytes large = ReadFileBytes(p.Path("large.jpg"));
    const Listed complete = ListBySize(image.Path(), true)[large.size()];
    EXPECT_EQ(complete.rating, "good");
    EXPECT_EQ(complete.reason, "2 pieces, decoded whole");
    EXPECT_EQ(Recovered(image.Path(), true).count(large), 1u);
    EXPECT_EQ(ListBySize(image.Path())[large.size()].reason.find("decoded"), std::string::npos);
}

// A photo whose last part was overwritten has no second piece to find: it is fair, with how
// far it decodes, and never good.
TEST_F(FragmentedFiles, APhotoWithoutItsLastPartIsFairWithHowFarItDecodes) {
    const Photos& p = Photos::Get();
    MtoolsImage image =
        MtoolsImage::MakeFatImage(dir_ / "card.img", FatType::Fat32, 40, {"-s", "1"});
    image.Mcopy(p.Path("large.jpg"), "/A.JPG");
    image.Mdel("/A.JPG");
    const Bytes large = ReadFileBytes(p.Path("large.jpg"));
    const std::streamoff at = Find(ReadFileBytes(image.Path()), large.data(), 512);
    ASSERT_GE(at, 0);
    std::fstream f(image.Path(), std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(at + 20480);
    const Bytes noise = RandomBytes(large.size() - 20480, 9);
    f.write(reinterpret_cast<const char*>(noise.data()),
            static_cast<std::streamsize>(noise.size()));
    f.close();
    const Listed a = ListBySize(image.Path(), true)[large.size()];
    EXPECT_EQ(a.rating, "fair");
    EXPECT_EQ(a.reason.rfind("decodes for ", 0), 0u) << a.reason;
    EXPECT_NE(a.reason.find("no free clusters after that make it whole"), std::string::npos)
        << a.reason;
}

// exfat-fuse leaves no chain for a deleted fragmented file: it is read as on FAT.
TEST_F(FragmentedFiles, OnExfatTheFileAroundADeletedPhotoComesBackWhole) {
    const Photos& p = Photos::Get();
    const std::string image = dir_ / "card.img";
    MakeEmptyImage(image, 64ull << 20);
    {
        FuseLoopVolume volume(image, dir_.path() / "mnt", ExfatFuseDriver());
        if (!volume.Mounted()) GTEST_SKIP() << "needs root, /dev/fuse and exfat-fuse";
        const auto write = [&](const fs::path& from, const std::string& name) {
            fs::copy(from, volume.Path(name));
            RunToolOrFail({"sync"});
        };
        const Bytes gap = RandomBytes(10240, 1);
        std::ofstream(dir_ / "gap.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(gap.data()),
                   static_cast<std::streamsize>(gap.size()));
        write(dir_ / "gap.bin", "GAP.BIN");
        write(p.Path("small.jpg"), "B.JPG");
        fs::remove(volume.Path("GAP.BIN"));
        RunToolOrFail({"sync"});
        write(p.Path("large.jpg"), "A.JPG");
        fs::remove(volume.Path("A.JPG"));
        fs::remove(volume.Path("B.JPG"));
        volume.Finish();
    }
    const std::multiset<Bytes> written = Recovered(image);
    EXPECT_EQ(written.count(ReadFileBytes(p.Path("large.jpg"))), 1u);
    EXPECT_EQ(written.count(ReadFileBytes(p.Path("small.jpg"))), 1u);
    const Listed a = ListBySize(image)[ReadFileBytes(p.Path("large.jpg")).size()];
    EXPECT_EQ(a.rating, "fair");
    EXPECT_EQ(a.reason.rfind("read in 2 pieces around clusters ", 0), 0u) << a.reason;
}

}  // namespace
