// Files that no entry names any more, found by their contents: real files of each format the
// carving walks (ImageMagick, exiftool, Ghostscript, zip, python-docx, odfpy, lame, flac, gsf,
// gzip, an MP4 laid out box by box, and RAR 4 and 5 archives laid out block by block that
// libarchive reads), written with mtools, their entries then lost to a new root (mkfs.fat again,
// same geometry). `recover --all --complete` must write each of them once, byte for byte, under
// "Files found by their contents", and nothing else: no thumbnail of its own, nothing from random
// or compressed free space.
#include <gtest/gtest.h>

#include <cmath>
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
#include "fixtures/ProcessReads.h"
#include "fixtures/RarArchiveBytes.h"
#include "fixtures/ScannedDrive.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolProcess.h"
#include "fixtures/VarnelRun.h"
#include "scan/RatingReason.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr const char* kFolder = "Files found by their contents";

void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

void AppendText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void PutBe32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

void PutBox(Bytes& out, const char* type, const Bytes& body) {
    PutBe32(out, static_cast<uint32_t>(8 + body.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
}

// A movie as a camera that writes its index last lays it out: ftyp, mdat, then moov.
Bytes MovieWithIndexLast() {
    Bytes out, ftyp = {'i', 's', 'o', 'm', 0, 0, 2, 0, 'i', 's', 'o', 'm', 'm', 'p', '4', '1'};
    PutBox(out, "ftyp", ftyp);
    PutBox(out, "mdat", RandomBytes(70000, 31));
    Bytes mvhd;
    PutBox(mvhd, "mvhd", Bytes(100, 0));
    PutBox(out, "moov", mvhd);
    return out;
}

// A WAV of a stereo tone, for the encoders.
Bytes Tone() {
    Bytes pcm;
    for (int i = 0; i < 44100 * 2; ++i)
        for (const double step : {0.05, 0.031}) {
            const auto v = static_cast<int16_t>(8000 * std::sin(i * step));
            pcm.push_back(static_cast<uint8_t>(v));
            pcm.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
        }
    Bytes wav;
    const auto le32 = [&](uint32_t v) {
        for (int k = 0; k < 32; k += 8) wav.push_back(static_cast<uint8_t>(v >> k));
    };
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    le32(static_cast<uint32_t>(36 + pcm.size()));
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0});
    le32(44100);
    le32(44100 * 4);
    wav.insert(wav.end(), {4, 0, 16, 0, 'd', 'a', 't', 'a'});
    le32(static_cast<uint32_t>(pcm.size()));
    return wav + pcm;
}

// The sample files, made once for the whole suite, by the name they were written under.
class Samples {
  public:
    static const Samples& Get() {
        static const Samples samples;
        return samples;
    }
    const fs::path& Dir() const { return dir_.path(); }
    // The files a carving must find, each by its extension.
    std::map<std::string, std::string> carvable;  // file name -> extension
    std::vector<std::string> noise;               // random and compressed bytes

  private:
    Samples() {
        const std::string d = dir_.path().string() + "/";
        RunToolOrFail({"convert", "-seed", "7", "-size", "640x480", "plasma:fractal", "-quality",
                       "90", d + "photo.jpg"});
        RunToolOrFail(
            {"convert", "-seed", "7", "-size", "160x120", "plasma:fractal", d + "thumb.jpg"});
        RunToolOrFail({"exiftool", "-q", "-overwrite_original",
                       "-ThumbnailImage<=" + d + "thumb.jpg", "-Make=Canon", "-Model=Canon EOS 80D",
                       "-DateTimeOriginal=2024:08:08 15:49:02", d + "photo.jpg"});
        fs::remove(d + "thumb.jpg");
        RunToolOrFail({"convert", "-seed", "7", "-size", "800x600", "plasma:fractal", "-quality",
                       "85", d + "plain.jpg"});
        RunToolOrFail(
            {"convert", "-seed", "7", "-size", "300x200", "plasma:fractal", d + "image.png"});
        RunToolOrFail(
            {"convert", "-seed", "7", "-size", "200x200", "plasma:fractal", d + "image.gif"});
        RunToolOrFail(
            {"convert", "-seed", "7", "-size", "100x90", "plasma:fractal", d + "image.bmp"});
        RunToolOrFail(
            {"convert", "-seed", "7", "-size", "300x300", "plasma:fractal", d + "image.tif"});
        RunToolOrFail({"gs", "-q", "-sDEVICE=pdfwrite", "-o", d + "letter.pdf", "-c",
                       "/Helvetica findfont 20 scalefont setfont 72 720 moveto (Dear card) show "
                       "showpage"});
        // An incremental update: more objects and a second "%%EOF" after the first.
        AppendText(d + "letter.pdf",
                   "9 0 obj\n<< /Producer (update) >>\nendobj\nxref\n9 1\n0000000000 00000 n "
                   "\ntrailer\n<< /Size 10 >>\nstartxref\n0\n%%EOF\n");
        // Documents with a title, by their own writers.
        RunToolOrFail({"gs", "-q", "-sDEVICE=pdfwrite", "-o", d + "titled.pdf", "-c",
                       "[ /Title (Budget 2024/25: draft) /Author (Ann) /DOCINFO pdfmark "
                       "/Helvetica findfont 20 scalefont setfont 72 720 moveto (Budget) show "
                       "showpage"});
        RunToolOrFail({"/usr/bin/python3", "-c",
                       "import docx, sys\n"
                       "d = docx.Document()\n"
                       "d.add_paragraph('Figures for the quarter')\n"
                       "d.core_properties.title = 'Quarterly report & plans'\n"
                       "d.save(sys.argv[1])",
                       d + "titled.docx"});
        RunToolOrFail({"/usr/bin/python3", "-c",
                       "import sys\n"
                       "from odf.opendocument import OpenDocumentText\n"
                       "from odf import dc, text\n"
                       "o = OpenDocumentText()\n"
                       "o.meta.addElement(dc.Title(text='Minutes of the meeting'))\n"
                       "o.text.addElement(text.P(text='Present: all'))\n"
                       "o.save(sys.argv[1])",
                       d + "titled.odt"});
        fs::create_directories(d + "doc/word");
        WriteBytes(d + "doc/[Content_Types].xml", Bytes(300, 'x'));
        WriteBytes(d + "doc/word/document.xml", RandomBytes(20000, 7));
        RunToolOrFail({"sh", "-c", "cd '" + d + "doc' && zip -q -X -r ../report.docx ."});
        fs::remove_all(d + "doc");
        RunToolOrFail({"sh", "-c", "cd /usr/share/doc/dpkg && zip -q -X -r '" + d + "docs.zip' ."});
        WriteBytes(d + "movie.mp4", MovieWithIndexLast());
        WriteBytes(d + "tone.wav", Tone());
        RunToolOrFail({"lame", "--quiet", "-b", "128", "--tt", "Morning", "--add-id3v2",
                       d + "tone.wav", d + "song.mp3"});
        RunToolOrFail({"flac", "--silent", "-f", d + "tone.wav", "-o", d + "song.flac"});
        fs::remove(d + "tone.wav");
        fs::create_directories(d + "ole");
        WriteBytes(d + "ole/WordDocument", RandomBytes(30000, 8));
        WriteBytes(d + "ole/1Table", RandomBytes(5000, 9));
        RunToolOrFail({"sh", "-c",
                       "cd '" + d +
                           "ole' && gsf createole ../letter.doc WordDocument 1Table "
                           ">/dev/null"});
        fs::remove_all(d + "ole");
        RunToolOrFail(
            {"sh", "-c", "gzip -9 -n < /usr/share/common-licenses/GPL-3 > '" + d + "licence.gz'"});
        WriteBytes(d + "old.rar", Rar4Archive(RandomBytes(9000, 10), RandomBytes(20000, 11)));
        WriteBytes(d + "new.rar", Rar5Archive(RandomBytes(9000, 12), RandomBytes(20000, 13)));
        // libarchive reads both archives: they are RAR as the format has it.
        for (const char* rar : {"old.rar", "new.rar"})
            RunToolOrFail({"sh", "-c", "bsdtar -xOf '" + d + rar + "' > /dev/null"});
        carvable = {{"photo.jpg", "jpg"},  {"plain.jpg", "jpg"},    {"image.png", "png"},
                    {"image.gif", "gif"},  {"image.bmp", "bmp"},    {"image.tif", "tif"},
                    {"letter.pdf", "pdf"}, {"report.docx", "docx"}, {"docs.zip", "zip"},
                    {"movie.mp4", "mp4"},  {"song.mp3", "mp3"},     {"song.flac", "flac"},
                    {"letter.doc", "doc"}, {"licence.gz", "gz"},    {"old.rar", "rar"},
                    {"new.rar", "rar"},    {"titled.pdf", "pdf"},   {"titled.docx", "docx"},
                    {"titled.odt", "odt"}};
        WriteBytes(d + "noise.bin", RandomBytes(600000, 5));
        // Compressed bytes without the header that would make them a file.
        RunToolOrFail({"sh", "-c",
                       "tar -C /usr/share/doc -cf - dpkg | gzip -9 | tail -c +11 > '" + d +
                           "packed.deflate'"});
        noise = {"noise.bin", "packed.deflate"};
    }
    TempDir dir_;
};

std::string Sha(const Bytes& b) {
    return std::string(b.begin(), b.end());  // the contents themselves: the files are small
}

class Carving : public ::testing::Test {
  protected:
    // A FAT16 volume with 4 KiB clusters that held every sample, formatted again: the new
    // root knows none of them, their data is still there.
    std::string VolumeWithoutEntries(bool keepEntries = false) {
        const Samples& s = Samples::Get();
        MtoolsImage image =
            MtoolsImage::MakeFatImage(dir_ / "card.img", FatType::Fat16, 32, {"-s", "8"});
        for (const std::string& name : s.noise) image.Mcopy((s.Dir() / name).string(), "/" + name);
        for (const auto& [name, extension] : s.carvable)
            image.Mcopy((s.Dir() / name).string(), "/" + name);
        if (keepEntries) {
            image.Mdel("/photo.jpg");
        } else {
            RunToolOrFail({"mkfs.fat", "-F", "16", "-s", "8", image.Path()});
        }
        return image.Path();
    }

    // Every file recover wrote, by its path below the destination.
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

    TempDir dir_;
};

TEST_F(Carving, FilesWithoutEntriesComeBackByteForByteOnceEachAndNothingElse) {
    const Samples& s = Samples::Get();
    const std::map<std::string, Bytes> written = Recover(VolumeWithoutEntries());
    std::map<std::string, std::string> byContent;  // contents -> path written
    for (const auto& [path, bytes] : written) {
        EXPECT_EQ(path.rfind(std::string(kFolder) + "/", 0), 0u) << path;
        EXPECT_TRUE(byContent.emplace(Sha(bytes), path).second) << "written twice: " << path;
    }
    for (const auto& [name, extension] : s.carvable) {
        const auto it = byContent.find(Sha(ReadFileBytes(s.Dir() / name)));
        ASSERT_NE(it, byContent.end()) << name << " was not recovered byte for byte";
        EXPECT_EQ(fs::path(it->second).extension().string(), "." + extension) << it->second;
        byContent.erase(it);
    }
    // No thumbnail of its own, nothing from the random or compressed bytes.
    for (const auto& [contents, path] : byContent) ADD_FAILURE() << "not a file: " << path;
}

// The same on exFAT, written by exfat-fuse: the carved files are read from the clusters the
// allocation bitmap leaves free.
TEST_F(Carving, FilesWithoutEntriesComeBackOnExfatToo) {
    const Samples& s = Samples::Get();
    const std::string image = dir_ / "card.img";
    MakeEmptyImage(image, 64ull << 20);
    {
        FuseLoopVolume volume(image, dir_.path() / "mnt", ExfatFuseDriver());
        if (!volume.Mounted()) GTEST_SKIP() << "needs root, /dev/fuse and exfat-fuse";
        for (const auto& [name, extension] : s.carvable)
            fs::copy(s.Dir() / name, volume.Path(name));
        volume.Finish();
    }
    RunToolOrFail({"mkfs.exfat", "-L", "CARD", image});
    std::set<std::string> contents;
    for (const auto& [path, bytes] : Recover(image)) contents.insert(Sha(bytes));
    for (const auto& [name, extension] : s.carvable)
        EXPECT_EQ(contents.count(Sha(ReadFileBytes(s.Dir() / name))), 1u) << name;
    EXPECT_EQ(contents.size(), s.carvable.size());
}

TEST_F(Carving, APhotoIsNamedAndDatedByItsExifAndFiledByType) {
    const std::map<std::string, Bytes> written = Recover(VolumeWithoutEntries());
    EXPECT_EQ(written.count(std::string(kFolder) + "/JPG/2024-08-08 15.49.02 Canon EOS 80D.jpg"),
              1u);
    const VarnelRun list = RunVarnelWith({"list", "-c", "-f", "json", dir_ / "card.img"});
    ASSERT_EQ(list.status, 0) << list.err;
    bool seen = false;
    for (const auto& r : nlohmann::json::parse(list.out)) {
        if (r["name"] != "2024-08-08 15.49.02 Canon EOS 80D.jpg") continue;
        seen = true;
        EXPECT_EQ(r["kind"], "carved");
        EXPECT_EQ(r["rating"], "good");
        EXPECT_EQ(r["modified"], "2024-08-08T15:49:02");
        EXPECT_EQ(r["path"],
                  std::string("/") + kFolder + "/JPG/2024-08-08 15.49.02 Canon EOS 80D.jpg");
    }
    EXPECT_TRUE(seen) << list.out;
}

// A document is named by the title its metadata gives, made safe as a file name; one without
// a title by its first cluster.
TEST_F(Carving, ADocumentIsNamedByItsTitle) {
    const Samples& s = Samples::Get();
    const std::map<std::string, Bytes> written = Recover(VolumeWithoutEntries());
    const std::string folder = std::string(kFolder) + "/";
    const std::pair<std::string, std::string> expected[] = {
        {"titled.pdf", "PDF/Budget 2024 25 draft.pdf"},
        {"titled.docx", "DOCX/Quarterly report & plans.docx"},
        {"titled.odt", "ODT/Minutes of the meeting.odt"},
    };
    for (const auto& [sample, path] : expected) {
        const auto it = written.find(folder + path);
        ASSERT_NE(it, written.end()) << path;
        EXPECT_EQ(it->second, ReadFileBytes(s.Dir() / sample)) << path;
    }
    for (const auto& [path, bytes] : written) {
        if (bytes == ReadFileBytes(s.Dir() / "letter.pdf")) {
            EXPECT_EQ(path.rfind(folder + "PDF/file_", 0), 0u) << path;
        }
    }
}

TEST_F(Carving, AFileWhoseEntrySurvivesIsListedOnceUnderItsName) {
    const std::string image = VolumeWithoutEntries(/*keepEntries=*/true);
    const VarnelRun list = RunVarnelWith({"list", "-c", "-f", "json", image});
    ASSERT_EQ(list.status, 0) << list.err;
    int named = 0, carved = 0;
    for (const auto& r : nlohmann::json::parse(list.out)) {
        // An 8.3 name: the deleted entry lost its first letter.
        if (r["name"].get<std::string>().substr(1) == "hoto.jpg") ++named;
        if (r["kind"] == "carved") ++carved;
    }
    EXPECT_EQ(named, 1);
    EXPECT_EQ(carved, 0) << list.out;
}

TEST_F(Carving, AnEntryWhoseSizeIsNotWhereItsStructureEndsIsNoLongerGood) {
    const Samples& s = Samples::Get();
    MtoolsImage image =
        MtoolsImage::MakeFatImage(dir_ / "card.img", FatType::Fat16, 32, {"-s", "8"});
    image.McopyBytes(ReadFileBytes(s.Dir() / "image.png") + RandomBytes(9000, 4), "/padded.png");
    image.Mdel("/padded.png");
    const VarnelRun list = RunVarnelWith({"list", "-c", "-v", "-f", "json", image.Path()});
    ASSERT_EQ(list.status, 0) << list.err;
    const auto records = nlohmann::json::parse(list.out);
    ASSERT_EQ(records.size(), 1u) << list.out;
    EXPECT_EQ(records[0]["rating"], "fair");
    EXPECT_NE(records[0]["reason"].get<std::string>().find("PNG structure ends after"),
              std::string::npos)
        << records[0]["reason"];
}

TEST_F(Carving, APhotoWhoseLastClustersWereOverwrittenIsKeptAsDamagedNotGood) {
    const Samples& s = Samples::Get();
    const std::string image = VolumeWithoutEntries();
    // Where plain.jpg lies: found by its first bytes, its middle then overwritten.
    const Bytes card = ReadFileBytes(image);
    const Bytes photo = ReadFileBytes(s.Dir() / "plain.jpg");
    const auto at = std::search(card.begin(), card.end(), photo.begin(), photo.begin() + 4096);
    ASSERT_GT(photo.size(), 24000u);
    ASSERT_NE(at, card.end());
    const auto offset = static_cast<std::streamoff>(at - card.begin()) + 16384;
    std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
    const Bytes noise = RandomBytes(4096, 99);
    f.seekp(offset);
    f.write(reinterpret_cast<const char*>(noise.data()),
            static_cast<std::streamsize>(noise.size()));
    f.close();
    const VarnelRun list = RunVarnelWith({"list", "-c", "-v", "-f", "json", image});
    ASSERT_EQ(list.status, 0) << list.err;
    bool seen = false;
    for (const auto& r : nlohmann::json::parse(list.out)) {
        if (r["kind"] != "carved" || r["size"].get<uint64_t>() >= photo.size() ||
            r["path"].get<std::string>().find("/JPG/") == std::string::npos)
            continue;
        seen = true;
        EXPECT_EQ(r["rating"], "fair");
        EXPECT_NE(r["reason"].get<std::string>().find("JPEG damaged after"), std::string::npos)
            << r["reason"];
        EXPECT_GE(r["size"].get<uint64_t>(), 16384u);
    }
    EXPECT_TRUE(seen) << list.out;
}

// A baseline JPEG of `size` bytes whose scan data holds no 0xFF byte.
Bytes LargeJpeg(size_t size, unsigned seed) {
    Bytes scan = RandomBytes(size - 120, seed);
    for (uint8_t& b : scan)
        if (b == 0xFF) b = 0;
    const auto segment = [](uint8_t marker, size_t length) {
        Bytes b = {0xFF, marker, static_cast<uint8_t>((length + 2) >> 8),
                   static_cast<uint8_t>(length + 2)};
        b.resize(b.size() + length, 1);
        return b;
    };
    return Bytes{0xFF, 0xD8} + segment(0xE0, 14) + segment(0xDB, 65) + segment(0xC0, 15) +
           segment(0xDA, 10) + scan + Bytes{0xFF, 0xD9};
}

// The search walks each file it finds while it reads the free space, through its own reads:
// a complete scan of a card full of files that only their contents name reads the card about
// once, not once for the search and again for each file.
TEST_F(Carving, TheFreeSpaceIsReadOnceAlsoWhereCarvedFilesLie) {
    MtoolsImage image =
        MtoolsImage::MakeFatImage(dir_ / "card.img", FatType::Fat16, 32, {"-s", "8"});
    Bytes first;
    for (unsigned i = 0; i < 24; ++i) {
        const Bytes photo = LargeJpeg(1000000 + 1000 * i, 40 + i);
        if (i == 0) first = photo;
        image.McopyBytes(photo, "/P" + std::to_string(i) + ".JPG");
    }
    RunToolOrFail({"mkfs.fat", "-F", "16", "-s", "8", image.Path()});
    ScannedDrive d;
    d.doc.scanRequest.completeScan = true;
    d.BindFile(image.Path());
    const uint64_t before = BytesReadSoFar();
    d.Rescan();
    const uint64_t read = BytesReadSoFar() - before;
    int carved = 0;
    for (int i = 1; i < d.Entries().GetSize(); ++i)
        if (d.Entries()[i].startGuess == START_CARVED) ++carved;
    EXPECT_EQ(carved, 24);
    EXPECT_LT(read, fs::file_size(image.Path()) * 5 / 4) << "bytes read by the scan";
}

// The CRC-16 that ends a FLAC frame, over `bytes` from `from` on.
uint16_t FlacCrc16(const Bytes& bytes, size_t from) {
    uint16_t crc = 0;
    for (size_t i = from; i < bytes.size(); ++i) {
        crc ^= static_cast<uint16_t>(bytes[i] << 8);
        for (int k = 0; k < 8; ++k)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1);
    }
    return crc;
}

// A FLAC's last frame ends where its CRC-16 holds; bytes after it can make the CRC hold again
// by chance within the longest frame. The last frame, the shortest of the file, ends it.
TEST_F(Carving, AFlacEndsAtItsShortLastFrameWhereChanceBytesFollow) {
    const Samples& s = Samples::Get();
    const Bytes song = ReadFileBytes(s.Dir() / "song.flac");
    // The CRC over the last frame and one byte more, then that CRC: it holds again there.
    Bytes card = song + Bytes{0x5A};
    size_t last = song.size() - 1;
    while (last > 0 && !(song[last] == 0xFF && (song[last + 1] & 0xFE) == 0xF8)) --last;
    const uint16_t crc = FlacCrc16(card, last);
    card = card + Bytes{static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)} +
           RandomBytes(3000, 14);
    MtoolsImage image =
        MtoolsImage::MakeFatImage(dir_ / "card.img", FatType::Fat16, 32, {"-s", "8"});
    image.McopyBytes(card, "/CHANCE.BIN");
    RunToolOrFail({"mkfs.fat", "-F", "16", "-s", "8", image.Path()});
    const std::map<std::string, Bytes> written = Recover(image.Path());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written.begin()->second, song) << written.begin()->first;
}

}  // namespace
