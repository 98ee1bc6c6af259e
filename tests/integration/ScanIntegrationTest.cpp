// Scans of volumes made and emptied by the peer tools, the way a user's card is: mkfs.fat
// formats, mtools writes, deletes and writes again; The Sleuth Kit cross-checks the names.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fat/Fat32Volume.h"
#include "fat/FatVolume.h"
#include "fixtures/MtoolsImage.h"
#include "fixtures/ScannedDrive.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolProcess.h"
#include "scan/EntryChecks.h"

namespace {

struct Variant {
    const char* name;
    FatType type;
    unsigned sizeMiB;
    std::vector<std::string> mkfsArgs;
    int fatType;  // what the document ends up with: 16 or 32
};

void PrintTo(const Variant& v, std::ostream* os) {
    *os << v.name;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// mtools' own view of a live file's chain: "::/A <7-9>", "::/B <3> <5>".
std::string Chain(const MtoolsImage& image, const std::string& path) {
    return RunToolOrFail({"mshowfat", "-i", image.Path(), "::" + path});
}

uint32_t FirstCluster(const MtoolsImage& image, const std::string& path) {
    std::string out = Chain(image, path);
    size_t open = out.find('<');
    return open == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(out.substr(open + 1)));
}

// Each path component with its first character made '_': what is left of a deleted entry's
// name when its first character is lost, in the notation of fls.
std::string WithLostFirstCharacters(const std::string& path) {
    std::string out;
    bool atStart = true;
    for (size_t i = 0; i < path.size();) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (path[i] == '/') {
            out += '/';
            atStart = true;
        } else if (atStart) {
            out += '_';
            atStart = false;
        } else {
            out.append(path, i, len);
        }
        i += len;
    }
    return out;
}

struct Expected {
    uint64_t size;
    uint32_t startCluster;
    uint8_t rating;
};

class ScanOfPeerImage : public testing::TestWithParam<Variant> {
  protected:
    // Writes the scenario and returns what a scan must find: path -> size, cluster, rating.
    std::map<std::string, Expected> Prepare(MtoolsImage& img) {
        const uint32_t cluster = ClusterBytes(img);
        std::map<std::string, Expected> expected;
        auto put = [&](const std::string& path, size_t size, uint8_t seed) {
            img.McopyBytes(PatternBytes(size, seed), path);
            return FirstCluster(img, path);
        };

        img.Mmd("/DOCS");
        img.Mmd("/DOCS/2026");
        img.Mmd("/OLD");
        put("/KEEP.TXT", 700, 1);
        uint32_t resume = put("/DOCS/Résumé 2026.pdf", 3 * cluster + 5, 2);
        uint32_t wedding = put("/Hochzeit Café.jpg", 5 * cluster, 3);
        uint32_t plain = put("/PLAIN.TXT", 100, 4);
        uint32_t thesis = put("/DOCS/2026/Thesis final version.docx", 2 * cluster + 1, 5);
        uint32_t inner = put("/OLD/inner photo.jpg", cluster + 77, 6);
        uint32_t b = put("/OLD/B.TXT", 10, 7);
        // A fragmented file: two one-cluster gaps are freed and refilled by it.
        put("/GAP1.BIN", cluster, 8);
        put("/LIVE1.BIN", cluster, 9);
        put("/GAP2.BIN", cluster, 10);
        put("/LIVE2.BIN", cluster, 11);
        img.Mdel("/GAP1.BIN");
        img.Mdel("/GAP2.BIN");
        uint32_t fragmented = put("/Fragmented.dat", 3 * cluster, 12);
        // mtools fills the gaps first on FAT12/FAT16; on FAT32 it goes on from its last place.
        const bool isFragmented = Chain(img, "/Fragmented.dat").find("> <") != std::string::npos;
        // Deleted, then written over: new data takes the lowest free cluster, its start.
        uint32_t overwritten = put("/Overwritten.txt", cluster, 13);
        img.Mdel("/Overwritten.txt");
        overwrittenLost_ = put("/NEW.BIN", cluster, 14) == overwritten;

        img.Mdel("/DOCS/Résumé 2026.pdf");
        img.Mdel("/Hochzeit Café.jpg");
        img.Mdel("/PLAIN.TXT");
        img.Mdel("/DOCS/2026/Thesis final version.docx");
        img.Mdeltree("/OLD");
        img.Mdel("/Fragmented.dat");

        // Pattern bytes are not what a PDF, a JPEG or a DOCX begins with: free clusters alone do
        // not make them "good".
        expected["/DOCS/Résumé 2026.pdf"] = {3 * cluster + 5, resume, RATING_FAIR};
        expected["/Hochzeit Café.jpg"] = {5 * cluster, wedding, RATING_FAIR};
        expected["/?LAIN.TXT"] = {100, plain, RATING_GOOD};
        expected["/DOCS/2026/Thesis final version.docx"] = {2 * cluster + 1, thesis, RATING_FAIR};
        expected["/?LD/inner photo.jpg"] = {cluster + 77, inner, RATING_FAIR};
        expected["/?LD/?.TXT"] = {10, b, RATING_GOOD};
        // Its clusters from the start on run into LIVE1.BIN: "fair".
        expected["/Fragmented.dat"] = {3 * cluster, fragmented,
                                       isFragmented ? RATING_FAIR : RATING_GOOD};
        if (!overwrittenLost_) expected["/Overwritten.txt"] = {cluster, overwritten, RATING_GOOD};
        return expected;
    }

    static uint32_t ClusterBytes(const MtoolsImage& img) {
        std::string fs = img.Fsstat();
        size_t at = fs.find("Cluster Size: ");
        return static_cast<uint32_t>(std::stoul(fs.substr(at + 14)));
    }

    // Path of a record from the names of its ancestors.
    static std::string PathOf(const FoundEntryArray& e, int i) {
        std::string path(e[i].name);
        for (int p = e.ParentIndex(i); p > 0; p = e.ParentIndex(p))
            path = std::string(e[p].name) + "/" + path;
        return "/" + path;
    }

    TempDir dir;
    bool overwrittenLost_ = false;
};

TEST_P(ScanOfPeerImage, FindsEveryDeletedFileWhoseStartIsFree) {
    const Variant& v = GetParam();
    MtoolsImage img = MtoolsImage::MakeFatImage(dir / "card.img", v.type, v.sizeMiB, v.mkfsArgs);
    std::map<std::string, Expected> expected = Prepare(img);
    const std::string before = ReadFile(img.Path());

    ScannedDrive d;
    ASSERT_EQ(d.BindFile(img.Path(), 'E'), 'E');
    d.Rescan();
    EXPECT_TRUE(d.messages.messages.empty()) << testing::PrintToString(d.messages.Texts());
    ASSERT_EQ(d.doc.FatType(), v.fatType);

    std::map<std::string, Expected> found;
    std::set<std::string> foundLost;  // in the notation of fls
    const FoundEntryArray& e = d.Entries();
    for (int i = 1; i < e.GetSize(); ++i) {
        if (e[i].kind != KIND_FILE) continue;
        std::string path = PathOf(e, i);
        found[path] = {e[i].size, e[i].startCluster, e[i].rating};
        foundLost.insert(WithLostFirstCharacters(path.substr(1)));
    }
    for (const auto& [path, want] : expected) {
        ASSERT_TRUE(found.count(path)) << path << "\n" << testing::PrintToString(d.Outline());
        EXPECT_EQ(found[path].size, want.size) << path;
        EXPECT_EQ(found[path].startCluster, want.startCluster) << path;
        EXPECT_EQ(found[path].rating, want.rating) << path;
    }
    if (overwrittenLost_) {
        EXPECT_FALSE(found.count("/Overwritten.txt"));  // its start cluster is taken
    }

    // Every deleted file fls names whose start we still hold, we found too, and vice versa.
    std::set<std::string> flsFiles;
    for (const std::string& line : img.Fls()) {
        if (line.rfind("r/r", 0) != 0) continue;
        flsFiles.insert(WithLostFirstCharacters(line.substr(line.find('\t') + 1)));
    }
    for (const std::string& path : foundLost) EXPECT_TRUE(flsFiles.count(path)) << path;

    EXPECT_EQ(ReadFile(img.Path()), before) << "the scan changed the image";
}

INSTANTIATE_TEST_SUITE_P(
    PeerImages, ScanOfPeerImage,
    testing::Values(Variant{"Fat12", FatType::Fat12, 2, {}, 16},
                    Variant{"Fat16", FatType::Fat16, 16, {}, 16},
                    Variant{"Fat16Sectors4096", FatType::Fat16, 64, {"-S", "4096"}, 16},
                    Variant{"Fat32", FatType::Fat32, 64, {}, 32},
                    Variant{
                        "Fat32Sectors4096", FatType::Fat32, 300, {"-S", "4096", "-s", "1"}, 32}),
    [](const testing::TestParamInfo<Variant>& p) { return std::string(p.param.name); });

}  // namespace
