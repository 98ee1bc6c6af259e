// The complete scan on volumes made and damaged by the peer tools, cross-checked with The Sleuth
// Kit: what `varnel recover --all --complete` writes against what `icat` gets back of every
// file `fls -r -d` lists (orphans included). Varnel must recover at least as many files byte
// for byte, name at least as many by their whole path, and list nothing that was never a file.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/FileBytes.h"
#include "fixtures/FuseLoopVolume.h"
#include "fixtures/MtoolsImage.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolProcess.h"
#include "fixtures/VarnelRun.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Every file ever written to the volume, by its path ("Trip/Day 1/beach.jpg"); no two share
// their contents.
using Written = std::map<std::string, Bytes>;

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Paths compared component by component and, as FAT compares names, without regard to case; a
// component's first character may be lost ('_' as both tools write it) and then matches any.
bool SamePath(const std::string& found, const std::string& written) {
    const auto split = [](const std::string& p) {
        std::vector<std::string> parts;
        for (size_t at = 0; at <= p.size();) {
            size_t slash = p.find('/', at);
            if (slash == std::string::npos) slash = p.size();
            parts.push_back(Upper(p.substr(at, slash - at)));
            at = slash + 1;
        }
        return parts;
    };
    const auto a = split(found);
    const auto b = split(written);
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        if (a[i].empty() || b[i].empty() || a[i][0] != '_' || a[i].substr(1) != b[i].substr(1))
            return false;
    }
    return true;
}

std::string Leaf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a tool got back, counted once per written file: The Sleuth Kit can list one file twice.
struct Tally {
    std::set<std::string> identical;   // written files recovered byte for byte
    std::set<std::string> pathsRight;  // and under their whole path
    size_t invented = 0;               // recovered files named like no file ever written
};

void Count(Tally& t, const Written& written, const std::string& path, const Bytes& bytes) {
    bool named = false;
    for (const auto& [wpath, wbytes] : written) {
        if (SamePath(Leaf(path), Leaf(wpath)) || Leaf(path).find('~') != std::string::npos)
            named = true;
        if (wbytes != bytes) continue;
        t.identical.insert(wpath);
        if (SamePath(path, wpath)) t.pathsRight.insert(wpath);
        return;
    }
    if (!named) ++t.invented;
}

// fls -r -d -p: "r/r * 583:\tDocs/report.txt" (orphans under "$OrphanFiles/").
Tally TskTally(const MtoolsImage& image, const Written& written) {
    Tally t;
    for (const std::string& line : image.Fls()) {
        if (line.rfind("r/r", 0) != 0 && line.rfind("-/r", 0) != 0) continue;
        const size_t star = line.find("* ");
        const size_t colon = line.find(':');
        const size_t tab = line.find('\t');
        if (star == std::string::npos || colon == std::string::npos || tab == std::string::npos)
            continue;
        const uint64_t inode = std::stoull(line.substr(star + 2, colon - star - 2));
        const std::string data = image.Icat(inode);
        Count(t, written, line.substr(tab + 1), Bytes(data.begin(), data.end()));
    }
    return t;
}

Tally VarnelTally(const std::string& imagePath, const Written& written, const TempDir& scratch,
                  std::string& listing) {
    const std::string to = scratch / "recovered";
    const VarnelRun list = RunVarnelWith({"list", "--complete", imagePath});
    listing = list.out;
    const VarnelRun run = RunVarnelWith({"recover", "--all", "--complete", "--to", to, imagePath});
    EXPECT_NE(run.status, 2) << run.err;
    Tally t;
    if (!fs::exists(to)) return t;
    for (const auto& item : fs::recursive_directory_iterator(to))
        if (item.is_regular_file())
            Count(t, written, fs::relative(item.path(), to).string(), ReadFileBytes(item.path()));
    return t;
}

// Varnel's counts against The Sleuth Kit's, recorded for the closing figures
// (ctest --output-junit, or --gtest_output=xml).
void ExpectAtLeastAsGood(const Tally& varnel, const Tally& tsk, const std::string& listing) {
    EXPECT_GE(varnel.identical.size(), tsk.identical.size()) << listing;
    EXPECT_GE(varnel.pathsRight.size(), tsk.pathsRight.size()) << listing;
    EXPECT_EQ(varnel.invented, 0u) << listing;
    testing::Test::RecordProperty("varnel_identical", std::to_string(varnel.identical.size()));
    testing::Test::RecordProperty("tsk_identical", std::to_string(tsk.identical.size()));
    testing::Test::RecordProperty("varnel_paths", std::to_string(varnel.pathsRight.size()));
    testing::Test::RecordProperty("tsk_paths", std::to_string(tsk.pathsRight.size()));
}

struct Volume {
    const char* name;
    FatType type;
    unsigned sizeMiB;
    std::vector<std::string> mkfsArgs;
};

void PrintTo(const Volume& v, std::ostream* os) {
    *os << v.name;
}

class CompleteScanAgainstTsk : public testing::TestWithParam<Volume> {
  protected:
    MtoolsImage Format() const {
        return MtoolsImage::MakeFatImage(Path(), GetParam().type, GetParam().sizeMiB,
                                         GetParam().mkfsArgs);
    }
    std::string Path() const { return scratch_ / "card.img"; }
    // mkfs.fat again over the used image: a quick format, which leaves the data area as it is.
    void QuickFormat() const {
        std::vector<std::string> argv = {"mkfs.fat", "-F",
                                         std::to_string(static_cast<int>(GetParam().type))};
        argv.insert(argv.end(), GetParam().mkfsArgs.begin(), GetParam().mkfsArgs.end());
        argv.push_back(Path());
        RunToolOrFail(argv);
    }

    void Write(const MtoolsImage& image, const std::string& path, size_t size) {
        Bytes bytes = RandomBytes(size, static_cast<unsigned>(written_.size() + 1));
        image.McopyBytes(bytes, "/" + path);
        written_[path] = std::move(bytes);
    }

    // Varnel against The Sleuth Kit on the image as it is now.
    void ExpectAtLeastAsGoodAsTsk(const MtoolsImage& image) {
        const Tally tsk = TskTally(image, written_);
        std::string listing;
        const Tally varnel = VarnelTally(image.Path(), written_, scratch_, listing);
        ExpectAtLeastAsGood(varnel, tsk, listing);
        for (const std::string& name : tsk.identical)
            EXPECT_EQ(varnel.identical.count(name), 1u) << name;
        EXPECT_FALSE(varnel.identical.empty()) << listing;
    }

    TempDir scratch_;
    Written written_;
};

// Two trees whose directories interleave on the disk, one directory longer than a cluster;
// both deleted, and the entry of the second reused by new files, so that its files are orphans.
TEST_P(CompleteScanAgainstTsk, DeletedTreesAndAReusedDirectoryEntry) {
    MtoolsImage image = Format();
    image.Mmd("/Trip");
    image.Mmd("/Work");
    image.Mmd("/Trip/Pictures of the beach");
    image.Mmd("/Work/Invoices");
    for (int i = 0; i < 26; ++i) {
        Write(image, "Trip/Pictures of the beach/holiday picture " + std::to_string(i) + ".jpg",
              700 + 97 * static_cast<size_t>(i));
        if (i % 4 == 0) Write(image, "Work/Invoices/invoice " + std::to_string(i) + ".pdf", 1500);
    }
    Write(image, "Trip/route.gpx", 4000);
    image.Mdeltree("/Trip");
    image.Mdeltree("/Work");
    // Empty 8.3 files take the deleted entries of /Work in the root, and no clusters.
    for (const char* name : {"/NEW1.TXT", "/NEW2.TXT", "/NEW3.TXT"}) image.McopyBytes({}, name);
    ExpectAtLeastAsGoodAsTsk(image);
}

// mkfs.fat over a used card, then a few new files: the old tree lies in free clusters.
TEST_P(CompleteScanAgainstTsk, QuickFormatThenNewFiles) {
    MtoolsImage image = Format();
    image.Mmd("/DCIM");
    image.Mmd("/DCIM/Summer in Lisbon");
    image.Mmd("/Documents");
    for (int i = 0; i < 12; ++i) {
        Write(image, "DCIM/Summer in Lisbon/photo number " + std::to_string(i) + ".jpg",
              3000 + 211 * static_cast<size_t>(i));
        Write(image, "Documents/letter " + std::to_string(i) + ".txt", 900);
    }
    QuickFormat();
    image.McopyBytes(RandomBytes(300, 1000), "/after.txt");
    ExpectAtLeastAsGoodAsTsk(image);
}

// Deleted photos, compressed files and text in free space: none of it is a directory.
TEST_P(CompleteScanAgainstTsk, FreeSpaceOfDataGivesNoLostDirectory) {
    MtoolsImage image = Format();
    const std::string text = [] {
        std::string t;
        for (int i = 0; i < 2000; ++i) t += "line " + std::to_string(i) + " of the minutes\n";
        return t;
    }();
    const std::string gz = scratch_ / "minutes.txt";
    std::ofstream(gz) << text;
    RunToolOrFail({"gzip", "-k", "-9", gz});
    image.Mcopy(gz + ".gz", "/minutes.gz");
    written_["minutes.gz"] = ReadFileBytes(gz + ".gz");
    image.McopyBytes(Bytes(text.begin(), text.end()), "/minutes.txt");
    written_["minutes.txt"] = Bytes(text.begin(), text.end());
    Write(image, "photo.jpg", 60000);
    image.Mdel("/minutes.gz");
    image.Mdel("/minutes.txt");
    image.Mdel("/photo.jpg");
    const VarnelRun list = RunVarnelWith({"list", "--complete", "--format", "csv", image.Path()});
    EXPECT_EQ(list.out.find("deleted-dir"), std::string::npos) << list.out;
    ExpectAtLeastAsGoodAsTsk(image);
}

INSTANTIATE_TEST_SUITE_P(PeerImages, CompleteScanAgainstTsk,
                         testing::Values(Volume{"Fat12", FatType::Fat12, 4, {}},
                                         Volume{"Fat16", FatType::Fat16, 16, {}},
                                         Volume{"Fat32", FatType::Fat32, 40, {"-s", "1"}}),
                         [](const testing::TestParamInfo<Volume>& param) {
                             return std::string(param.param.name);
                         });

// The same through a real driver: the FUSE FAT driver writes and deletes through a loop
// device, as root. fusefat deletes the last entries of a directory by zeroing their first
// byte, which the complete scan reads as deleted entries.
TEST(CompleteScanFuseFat, TreeDeletedByTheDriver) {
    TempDir scratch;
    const std::string path = scratch / "card.img";
    MtoolsImage image = MtoolsImage::MakeFatImage(path, FatType::Fat16, 16);
    FuseLoopVolume volume(path, scratch / "mnt", FatFuseDriver());
    if (!volume.Mounted()) GTEST_SKIP() << "needs root, /dev/fuse, fusefat and a loop device";
    const fs::path mnt = scratch.path() / "mnt";
    Written written;
    fs::create_directories(mnt / "Camera roll" / "Day one");
    for (int i = 0; i < 30; ++i) {
        const std::string name =
            "Camera roll/Day one/holiday picture " + std::to_string(i) + ".jpg";
        written[name] =
            RandomBytes(1000 + 300 * static_cast<size_t>(i), 50 + static_cast<unsigned>(i));
        std::ofstream(mnt / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(written[name].data()),
                   static_cast<std::streamsize>(written[name].size()));
    }
    sync();
    fs::remove_all(mnt / "Camera roll");
    volume.Finish();

    const Tally tsk = TskTally(image, written);
    std::string listing;
    const Tally varnel = VarnelTally(path, written, scratch, listing);
    ExpectAtLeastAsGood(varnel, tsk, listing);
    // Whatever The Sleuth Kit gets back byte for byte, Varnel does too.
    for (const std::string& name : tsk.identical)
        EXPECT_EQ(varnel.identical.count(name), 1u) << name;
    EXPECT_GE(varnel.identical.size(), written.size() - 1) << listing;
}

// A FAT32 card written by fusefat in January: the driver writes month 0 into every entry.
// The entries are sound but for that, so each deleted file is listed (as fls lists them),
// its date shown as not recorded and named in its reason, with the complete scan too.
TEST(CompleteScanFuseFat, FilesWrittenInJanuaryAreListed) {
    TempDir scratch;
    const std::string path = scratch / "card.img";
    MtoolsImage image = MtoolsImage::MakeFatImage(path, FatType::Fat32, 40);
    FuseLoopVolume volume(path, scratch / "mnt", FatFuseDriver("2027-01-12 09:30:00"));
    if (!volume.Mounted()) GTEST_SKIP() << "needs root, /dev/fuse, fusefat and a loop device";
    const fs::path mnt = scratch.path() / "mnt";
    fs::create_directories(mnt / "DCIM");
    constexpr int kFiles = 26;
    for (int i = 0; i < kFiles; ++i) {
        const Bytes bytes = RandomBytes(3000 + 100 * static_cast<size_t>(i), 70 + i);
        std::ofstream(mnt / "DCIM" / ("photo " + std::to_string(i) + ".bin"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    sync();
    for (int i = 0; i < kFiles; ++i)
        fs::remove(mnt / "DCIM" / ("photo " + std::to_string(i) + ".bin"));
    volume.Finish();

    // fusefat zeroes the first byte of a directory's last entry when it deletes it: that one
    // is gone for every tool. The others are what fls lists.
    std::vector<std::string> listedByTsk;
    std::istringstream fls(RunToolOrFail({"fls", "-r", "-d", "-p", path}));
    for (std::string line; std::getline(fls, line);)
        if (const size_t at = line.find("DCIM/"); at != std::string::npos)
            listedByTsk.push_back(line.substr(at + 5));
    EXPECT_GE(listedByTsk.size(), size_t{kFiles - 1});
    for (const bool complete : {false, true}) {
        std::vector<std::string> argv = {"list", "--format", "json", path};
        if (complete) argv.insert(argv.begin() + 1, "--complete");
        const VarnelRun list = RunVarnelWith(argv);
        for (const std::string& name : listedByTsk)
            EXPECT_NE(list.out.find("\"" + name + "\""), std::string::npos)
                << name << " complete " << complete << "\n"
                << list.err;
        EXPECT_EQ(list.out.find("\"modified\": \"2027"), std::string::npos) << list.out;
        EXPECT_NE(list.out.find("month 0 as written by some drivers"), std::string::npos);
    }
}

}  // namespace
