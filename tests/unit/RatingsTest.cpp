#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "fixtures/FileBytes.h"
#include "fixtures/ScannedDrive.h"
#include "fixtures/TempDir.h"
#include "scan/ContentType.h"
#include "scan/EntryChecks.h"
#include "scan/EntryTime.h"
#include "scan/RatingReason.h"
#include "volume/DiskLayout.h"
#include "volume/LittleEndian.h"

namespace {

std::vector<uint8_t> WithHead(std::vector<uint8_t> bytes, const std::string& head) {
    std::copy(head.begin(), head.end(), bytes.begin());
    return bytes;
}

const std::string kPngHead("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x02\0\0\0", 29);
// The reason of a good file of a type without a check whose bytes the listing did not read.
constexpr const char* kFreeUnread = "all clusters free, content not read";

struct Rated {
    uint8_t rating;
    std::string reason;
    uint32_t start;
};

Rated RatingOf(const ScannedDrive& d, const std::string& name) {
    const int i = d.Find(name);
    if (i < 0) return {255, "not found", 0};
    return {d.Entries()[i].rating, RatingReasonText(d.Entries(), i), d.Entries()[i].startCluster};
}

TEST(ContentType, NamesAndBytesAgreeThroughLibmagic) {
    EXPECT_EQ(ContentTypeText(ContentTypeOfName("IMG_0042.JPG")), "a JPEG");
    EXPECT_EQ(ContentTypeText(ContentTypeOfName("Thesis.docx")), "a ZIP archive");
    EXPECT_EQ(ContentTypeOfName("notes.txt"), CONTENT_TYPE_NONE);
    EXPECT_EQ(ContentTypeOfName("README"), CONTENT_TYPE_NONE);

    const std::vector<uint8_t> jpeg = JpegLikeBytes(600);
    EXPECT_TRUE(BeginsAs(ContentTypeOfName("a.jpg"), jpeg.data(), jpeg.size()));
    EXPECT_TRUE(EndsAs(ContentTypeOfName("a.jpg"), jpeg.data(), jpeg.size()));
    const std::vector<uint8_t> png = WithHead(PatternBytes(600), kPngHead);
    EXPECT_FALSE(BeginsAs(ContentTypeOfName("a.jpg"), png.data(), png.size()));
    EXPECT_EQ(ContentTypeOfBytes(png.data(), png.size()), ContentTypeOfName("a.png"));
    const std::vector<uint8_t> zeros(512, 0);
    EXPECT_FALSE(BeginsAs(ContentTypeOfName("a.pdf"), zeros.data(), zeros.size()));
    EXPECT_TRUE(BeginsAs(CONTENT_TYPE_NONE, zeros.data(), zeros.size()));

    const std::string gif = "GIF89a...\x3B";
    const auto* g = reinterpret_cast<const uint8_t*>(gif.data());
    EXPECT_TRUE(EndsAs(ContentTypeOfName("a.gif"), g, gif.size()));
    EXPECT_FALSE(EndsAs(ContentTypeOfName("a.gif"), g, gif.size() - 1));
}

// libmagic's last answer is kept with its bytes: asked again, the same bytes get it, and any
// other bytes (of the same length, or fewer) get their own.
TEST(ContentType, EachBytesGetTheirOwnAnswer) {
    const std::vector<uint8_t> jpeg = JpegLikeBytes(600);
    const std::vector<uint8_t> png = WithHead(PatternBytes(600), kPngHead);
    const int jpegType = ContentTypeOfName("a.jpg");
    const int pngType = ContentTypeOfName("a.png");
    EXPECT_EQ(ContentTypeOfBytes(jpeg.data(), jpeg.size()), jpegType);
    EXPECT_EQ(ContentTypeOfBytes(jpeg.data(), jpeg.size()), jpegType);
    EXPECT_EQ(ContentTypeOfBytes(png.data(), png.size()), pngType);
    EXPECT_EQ(ContentTypeOfBytes(jpeg.data(), jpeg.size()), jpegType);
    EXPECT_EQ(ContentTypeOfBytes(jpeg.data() + 1, jpeg.size() - 1), CONTENT_TYPE_NONE);
    EXPECT_EQ(ContentTypeOfBytes(png.data(), kPngHead.size()), pngType);
}

// The first bytes of a small genuine file of each type: libmagic names their type, and the
// same bytes with the start their format requires broken (at `broken`) are not of it.
TEST(ContentType, SignaturesLetGenuineStartsThrough) {
    using namespace std::string_literals;
    const std::vector<std::tuple<std::string, std::string, size_t>> starts = {
        {"a.gif", "GIF89a\x10\0\x10\0\x80\0\0"s, 0},
        {"a.zip",
         "PK\3\4\x14\0\0\0\x08\0\0\0!\0\x12\x34\x56\x78\x10\0\0\0\x20\0\0\0\x05\0\0\0a.txt"s, 0},
        {"a.wav", "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\1\0\1\0\x44\xAC\0\0\x88\x58\1\0\2\0\x10\0data"s,
         0},
        {"a.mkv",
         "\x1A\x45\xDF\xA3\xA3\x42\x86\x81\1\x42\xF7\x81\1\x42\xF2\x81\4\x42\xF3\x81\x08\x42\x82\x88matroska\x42\x87\x81\4\x42\x85\x81\2"s,
         0},
        {"a.tif", "II*\0\x08\0\0\0\1\0\0\1\3\0\1\0\0\0\x10\0\0\0\0\0\0\0"s, 0},
        {"a.nef", "MM\0*\0\0\0\x08\0\1\1\0\0\3\0\0\0\1\0\x10\0\0\0\0\0\0"s, 0},
        {"a.webp", "RIFF\x1A\0\0\0WEBPVP8 \x0E\0\0\0"s, 0},
        {"a.7z", "7z\xBC\xAF\x27\x1C\0\4\x8D\x9B\xD5\x0F\0\0\0\0\0\0\0\0"s, 0},
        {"a.rar", "Rar!\x1A\x07\0\xCF\x90\x73\0\0\x0D\0\0\0\0\0\0\0"s, 0},
        {"a.gz", "\x1F\x8B\x08\0\0\0\0\0\0\3\3\0\0\0\0\0\0\0\0\0"s, 0},
        {"a.flac", "fLaC\0\0\0\x22\x10\0\x10\0\0\0\0\0\0\0\x0A\xC4\x40\xF0\0\0\0\0"s, 0},
        {"a.ogg", "OggS\0\2\0\0\0\0\0\0\0\0\x12\x34\x56\x78\0\0\0\0\0\0\0\0\1\x1E\x01vorbis"s, 0},
        {"a.pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n"s, 0},
        {"a.mp3", "\xFF\xFB\x90\x64\0\0\0\0"s, 1},
        {"a.mp4", "\0\0\0\x18"s + "ftypisom\0\0\2\0isomiso2mp41\0\0\0\x08"s + "free", 4},
        {"a.heic", "\0\0\0\x18"s + "ftypheic\0\0\0\0mif1heic\0\0\0\x08"s + "meta", 4},
        {"a.bmp",
         "BM\x36\x03\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x10\0\0\0\x10\0\0\0\1\0\x18\0\0\0\0\0\0\x03\0\0\x13\x0b\0\0\x13\x0b\0\0\0\0\0\0\0\0\0\0"s,
         0},
        {"a.doc",
         "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x3E\0\3\0\xFE\xFF\x09\0\x06\0"s,
         0},
    };
    for (const auto& [name, start, broken] : starts) {
        std::vector<uint8_t> head = WithHead(PatternBytes(600), start);
        const int type = ContentTypeOfName(name);
        EXPECT_TRUE(BeginsAs(type, head.data(), head.size())) << name;
        head[broken] ^= 0x20;
        EXPECT_FALSE(BeginsAs(type, head.data(), head.size())) << name;
    }
}

// Bytes that have the start of no type cost a few comparisons: libmagic, which takes
// milliseconds over them, is never asked, whatever the name promises.
TEST(ContentType, BytesWithoutAnyTypesStartNeverReachLibmagic) {
    std::vector<uint8_t> head = PatternBytes(CONTENT_HEAD_BYTES, 7);
    head[0] = 0x5A;  // the start of no type
    const uint64_t before = ContentTypeQueries();
    for (const char* name : {"a.pdf", "a.doc", "a.mp3", "a.zip", "a.xlsx", "a.mp4", "a.mov",
                             "a.heic", "a.bmp", "a.jpg", "a.png", "a.avi", "a.txt"}) {
        const int type = ContentTypeOfName(name);
        const HeadType got = TypeOfHead(type, head.data(), head.size());
        EXPECT_EQ(got.beginsAsPromised, type == CONTENT_TYPE_NONE) << name;
        EXPECT_EQ(got.found, CONTENT_TYPE_NONE) << name;
        EXPECT_EQ(BeginsAs(type, head.data(), head.size()), type == CONTENT_TYPE_NONE) << name;
    }
    EXPECT_EQ(ContentTypeQueries(), before);
    // Bytes that have one: libmagic is asked once, and says what they are.
    const std::vector<uint8_t> png = WithHead(PatternBytes(600), kPngHead);
    const HeadType got = TypeOfHead(ContentTypeOfName("a.pdf"), png.data(), png.size());
    EXPECT_FALSE(got.beginsAsPromised);
    EXPECT_EQ(got.found, ContentTypeOfName("a.png"));
    EXPECT_EQ(ContentTypeQueries(), before + 1);
}

// The extension is what follows the last dot, its ASCII letters in either case.
TEST(ContentType, ExtensionIsTheTextAfterTheLastDot) {
    const std::vector<std::tuple<std::string, std::string>> cases = {
        {"ARCHIVE.TAR.GZ", "a gzip archive"},
        {".jpg", "a JPEG"},
        {"Clip.Mp4", "an MP4 or QuickTime video"},
        {"x.7z", "a 7-Zip archive"},
        {"photo.jpg.txt", "known"},
        {"photo.", "known"},
        {"photo.jpgx", "known"},
        {"photo.jp", "known"},
        {"photo.JPEGJPEGJPEG", "known"},
        {"caf\xC3\xA9.J\xC3\x89PG", "known"},
        {"a.Z", "known"},
        {"", "known"}};
    for (const auto& [name, text] : cases)
        EXPECT_EQ(ContentTypeText(ContentTypeOfName(name)), text) << name;
}

// Deleted files whose clusters are all free: what their bytes say decides between "good" and
// "fair", and the reason says which.
TEST(Ratings, ContentThatIsNotOfTheNamesTypeIsAtBestFair) {
    FatImageBuilder b(FatType::Fat16);
    b.AddFile("/PHOTO.JPG", JpegLikeBytes(5000, 1));
    b.AddFile("/FAKE.JPG", PatternBytes(5000, 2));
    b.AddFile("/PNG.JPG", WithHead(PatternBytes(5000, 3), kPngHead));
    std::vector<uint8_t> cut = JpegLikeBytes(5000, 4);
    cut[4998] = 0;  // no end mark
    b.AddFile("/CUT.JPG", cut);
    b.AddFile("/NOTES.TXT", PatternBytes(5000, 5));
    for (const char* path : {"/PHOTO.JPG", "/FAKE.JPG", "/PNG.JPG", "/CUT.JPG", "/NOTES.TXT"})
        b.DeleteFile(path);
    ScannedDrive d;
    d.Scan(b);
    const std::vector<std::pair<std::string, Rated>> want = {
        {"?HOTO.JPG", {RATING_GOOD, "all clusters free, content is a JPEG", 0}},
        {"?AKE.JPG", {RATING_FAIR, "content is not a JPEG", 0}},
        {"?NG.JPG", {RATING_FAIR, "content is a PNG, not a JPEG", 0}},
        {"?UT.JPG", {RATING_FAIR, "content does not end as a JPEG does", 0}},
        {"?OTES.TXT", {RATING_GOOD, "all clusters free", 0}},
    };
    for (const auto& [name, rated] : want) {
        const Rated got = RatingOf(d, name);
        EXPECT_EQ(got.rating, rated.rating) << name;
        EXPECT_EQ(got.reason, rated.reason) << name;
    }
}

// Deleted files whose clusters were reused and freed again: random bytes under typed names.
// Each is "fair", and the rating pass asks libmagic about none of them; about a file whose
// bytes have another type's start, once.
TEST(Ratings, RandomContentUnderTypedNamesCostsNoLibmagic) {
    FatImageBuilder b(FatType::Fat16);
    const std::vector<std::string> names = {"/REPORT.PDF", "/LETTER.DOC",  "/SONG.MP3",
                                            "/BACKUP.ZIP", "/BUDGET.XLSX", "/CLIP.MP4"};
    uint8_t seed = 10;
    for (const std::string& path : names) {
        std::vector<uint8_t> bytes = PatternBytes(5000, seed++);
        bytes[0] = 0x5A;  // the start of no type
        b.AddFile(path, bytes);
    }
    b.AddFile("/IMAGE.PDF", WithHead(PatternBytes(5000, 3), kPngHead));
    for (const std::string& path : names) b.DeleteFile(path);
    b.DeleteFile("/IMAGE.PDF");
    const uint64_t before = ContentTypeQueries();
    ScannedDrive d;
    d.Scan(b);
    EXPECT_EQ(ContentTypeQueries(), before + 1);
    for (const std::string& path : names) {
        // A long name survives deletion whole; a short one loses its first letter.
        const std::string shortName = "?" + path.substr(2);
        const Rated got = RatingOf(d, d.Find(shortName) >= 0 ? shortName : path.substr(1));
        EXPECT_EQ(got.rating, RATING_FAIR) << path;
        EXPECT_EQ(got.reason.rfind("content is not ", 0), 0u) << path << ": " << got.reason;
    }
    EXPECT_EQ(RatingOf(d, "?MAGE.PDF").reason, "content is a PNG, not a PDF");
}

// A FAT16 volume whose data area ends two sectors after its last cluster. A deleted file that
// ends in the last cluster is "good" and recovered byte for byte; one whose free clusters go
// on at the start of the data area is "fair" with that reason, and recovered from there,
// never through the two sectors after the last cluster.
TEST(Ratings, TheLastValidClusterIsTheLastOneRead) {
    FatImageOptions options;
    options.fatType = FatType::Fat16;
    options.sectorsPerCluster = 4;
    options.totalSectors = 8192;
    const uint32_t slack = (8192 - FatImageBuilder(options).Geometry().firstDataSector) % 4;
    options.totalSectors = 8192 + 2 + 4 - slack;  // two sectors after the last whole cluster
    struct Case {
        const char* what;
        std::vector<int> clusters;  // counted back from the last cluster, 0; 2 and 3 as they are
        size_t size;
        uint8_t rating;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"ends in the last cluster", {-1, 0}, 2 * 2048 - 100, RATING_GOOD, kFreeUnread},
        {"fills the last cluster", {-1, 0}, 2 * 2048, RATING_GOOD, kFreeUnread},
        {"goes on at the start of the data area",
         {0, 2, 3},
         3 * 2048,
         RATING_FAIR,
         "runs past the end of the volume: the rest is read from the start of the data area"},
    };
    for (const Case& c : cases) {
        FatImageBuilder b(options);
        ASSERT_EQ((b.Geometry().totalSectors - b.Geometry().firstDataSector) % 4, 2u);
        const uint32_t last = b.Geometry().clusterLimit - 1;
        std::vector<uint32_t> clusters;
        for (int k : c.clusters) clusters.push_back(k <= 0 ? last + k : static_cast<uint32_t>(k));
        const std::vector<uint8_t> bytes = PatternBytes(c.size, 1);
        b.AddFile("/FILE.BIN", bytes, {.clusters = clusters});
        b.DeleteFile("/FILE.BIN");
        ScannedDrive d;
        d.Scan(b);
        const Rated got = RatingOf(d, "?ILE.BIN");
        EXPECT_EQ(got.rating, c.rating) << c.what;
        EXPECT_EQ(got.reason, c.reason) << c.what;
        TempDir out;
        EXPECT_EQ(d.Recover(d.Find("?ILE.BIN"), out.path().string()).code, RecoverCode::Done)
            << c.what;
        EXPECT_EQ(ReadFileBytes(out / "_ILE.BIN"), bytes) << c.what;
    }
}

// Dates as drivers write them: a date of 0 ("not recorded"), month 0 (fusefat in January),
// a date or a time no clock gives. The entry is listed all the same, in a live directory and
// in a deleted one; its reason names the field, and its date reads as not recorded.
TEST(Ratings, DatesAsDriversWriteThemKeepTheEntry) {
    struct Case {
        const char* name;
        uint16_t date;
        uint16_t time;
        std::string note;
    };
    const std::vector<Case> cases = {
        {"ZERO.BIN", 0, 0, "date not recorded"},
        {"JANUARY.BIN", (47 << 9) | (0 << 5) | 12, 0x4C00, "month 0 as written by some drivers"},
        {"MONTH13.BIN", (47 << 9) | (13 << 5) | 12, 0x4C00, "date not valid"},
        {"HOUR31.BIN", (47 << 9) | (5 << 5) | 12, 0xFFFF, "time not valid"},
    };
    for (const char* folder : {"/LIVE", "/GONE"}) {
        FatImageBuilder b(FatType::Fat16);
        b.AddDirectory(folder);
        uint8_t seed = 1;
        for (const Case& c : cases) {
            const std::string path = std::string(folder) + "/" + c.name;
            b.AddFile(path, PatternBytes(3000, seed++));
            WriteLe16(b.Entry(path).data() + DIR_DATE, c.date);
            WriteLe16(b.Entry(path).data() + DIR_TIME, c.time);
        }
        for (const Case& c : cases) b.DeleteFile(std::string(folder) + "/" + c.name);
        if (std::string(folder) == "/GONE") b.DeleteTree(folder);
        ScannedDrive d;
        d.Scan(b);
        for (const Case& c : cases) {
            const std::string name = std::string("?") + (c.name + 1);
            const Rated got = RatingOf(d, name);
            EXPECT_EQ(got.reason, std::string(kFreeUnread) + "; " + c.note)
                << folder << " " << c.name;
            if (got.rating == 255) continue;
            const FoundEntry& e = d.Entries()[d.Find(name)];
            EXPECT_EQ(FormatEntryTime(e.modified).has_value(), false) << c.name;
        }
    }
}

// Content that is gone says so: an entry of size 0 has nothing to recover, and a file whose
// bytes as recovery would write them hold one value throughout is lost;
// one byte of anything else anywhere keeps it from lost.
TEST(Ratings, ContentThatIsGoneSaysSo) {
    struct Case {
        const char* path;
        std::vector<uint8_t> bytes;
        uint8_t rating;
        std::string reason;
    };
    std::vector<uint8_t> zerosButOne(20000, 0);
    zerosButOne[12345] = 7;
    const std::vector<Case> cases = {
        {"/EMPTY.JPG", {}, RATING_EMPTY, "nothing to recover: empty file"},
        {"/ZEROS.JPG", std::vector<uint8_t>(20000, 0), RATING_LOST, "content is all zeros"},
        {"/SMALL.PNG", std::vector<uint8_t>(300, 0), RATING_LOST, "content is all zeros"},
        {"/ERASED.PDF", std::vector<uint8_t>(9000, 0xFF), RATING_LOST,
         "content is all one byte (255)"},
        {"/SPARSE.JPG", zerosButOne, RATING_FAIR, "content is not a JPEG"},
    };
    FatImageBuilder b(FatType::Fat16);
    for (const Case& c : cases) b.AddFile(c.path, c.bytes);
    for (const Case& c : cases) b.DeleteFile(c.path);
    ScannedDrive d;
    d.Scan(b);
    for (const Case& c : cases) {
        const std::string name = std::string("?") + (c.path + 2);
        const Rated got = RatingOf(d, name);
        EXPECT_EQ(int{got.rating}, int{c.rating}) << c.path;
        EXPECT_EQ(got.reason, c.reason) << c.path;
    }
    EXPECT_STREQ(RatingName(RATING_LOST), "lost");
    EXPECT_STREQ(RatingName(RATING_EMPTY), "empty");
}

// A file of a type without a check is read only where its head lies near one read anyway:
// there it is judged as any other, and the listing asks the card nothing more for it. Where
// it lies apart, what recovery writes judges it.
TEST(Ratings, ATypeWithoutACheckIsJudgedWhereItsHeadIsReadAlong) {
    FatImageBuilder b(FatType::Fat16);
    const uint32_t cluster = b.ClusterSize();
    b.AddFile("/PHOTO.JPG", JpegLikeBytes(2 * cluster, 1), {.clusters = {40, 41}});
    b.AddFile("/BESIDE.TXT", std::vector<uint8_t>(3 * cluster, 0), {.clusters = {42, 43, 44}});
    b.AddFile("/WRITTEN.TXT", PatternBytes(cluster, 2), {.clusters = {45}});
    b.AddFile("/APART.TXT", std::vector<uint8_t>(cluster, 0), {.clusters = {400}});
    for (const char* path : {"/PHOTO.JPG", "/BESIDE.TXT", "/WRITTEN.TXT", "/APART.TXT"})
        b.DeleteFile(path);
    ScannedDrive d;
    d.Scan(b);
    EXPECT_EQ(int{RatingOf(d, "?HOTO.JPG").rating}, int{RATING_GOOD});
    EXPECT_EQ(int{RatingOf(d, "?ESIDE.TXT").rating}, int{RATING_LOST});
    EXPECT_EQ(RatingOf(d, "?ESIDE.TXT").reason, "content is all zeros");
    EXPECT_EQ(int{RatingOf(d, "?RITTEN.TXT").rating}, int{RATING_GOOD});
    EXPECT_EQ(RatingOf(d, "?RITTEN.TXT").reason, "all clusters free");
    // Too far to ride along: the listing says it did not look.
    EXPECT_EQ(int{RatingOf(d, "?PART.TXT").rating}, int{RATING_GOOD});
    EXPECT_EQ(RatingOf(d, "?PART.TXT").reason, kFreeUnread);
}

// Where no file's content is checked no head is read at all, and every good file of a type
// without a check says so rather than vouching for bytes no one looked at.
TEST(Ratings, WhereNothingIsReadTheListingSaysItsContentWasNotRead) {
    FatImageBuilder b(FatType::Fat16);
    const uint32_t cluster = b.ClusterSize();
    b.AddFile("/ZEROS.TXT", std::vector<uint8_t>(cluster, 0), {.clusters = {40}});
    b.AddFile("/NOTES.TXT", PatternBytes(cluster, 2), {.clusters = {41}});
    for (const char* path : {"/ZEROS.TXT", "/NOTES.TXT"}) b.DeleteFile(path);
    ScannedDrive d;
    d.Scan(b);
    for (const char* name : {"?EROS.TXT", "?OTES.TXT"}) {
        EXPECT_EQ(int{RatingOf(d, name).rating}, int{RATING_GOOD}) << name;
        EXPECT_EQ(RatingOf(d, name).reason, kFreeUnread) << name;
    }
}

// A file deleted, its space taken by a file deleted later: both claim the same clusters, so
// at most one can be right, and neither is "good".
TEST(Ratings, ClaimsThatOverlapLeaveNeitherFileGood) {
    FatImageBuilder b(FatType::Fat16);
    b.AddDirectory("/OLD");
    const uint32_t cluster = b.ClusterSize();
    b.AddFile("/OLD/FIRST.BIN", PatternBytes(3 * cluster, 1), {.clusters = {40, 41, 42}});
    b.DeleteFile("/OLD/FIRST.BIN");
    // Written later, over FIRST's last cluster.
    b.AddFile("/SECOND.BIN", PatternBytes(3 * cluster, 2),
              {.clusters = {42, 43, 44}, .modified = {.hour = 13}});
    b.DeleteFile("/SECOND.BIN");
    b.AddFile("/APART.BIN", PatternBytes(2 * cluster, 3), {.clusters = {45, 46}});
    b.DeleteFile("/APART.BIN");
    ScannedDrive d;
    d.Scan(b);
    EXPECT_EQ(RatingOf(d, "?IRST.BIN").rating, RATING_FAIR);
    EXPECT_EQ(RatingOf(d, "?IRST.BIN").reason, "shares clusters with /?ECOND.BIN");
    EXPECT_EQ(RatingOf(d, "?ECOND.BIN").rating, RATING_FAIR);
    EXPECT_EQ(RatingOf(d, "?ECOND.BIN").reason, "shares clusters with /OLD/?IRST.BIN");
    EXPECT_EQ(RatingOf(d, "?PART.BIN").rating, RATING_GOOD);
}

// A file written around another (FIRST's gap held SECOND, then FIRST grew on after it) is
// read around what the other's start and size claim, unless that claim is no evidence: a
// later file took those clusters, or the start does not hold what the name promises.
TEST(Ratings, AFileIsReadAroundWhatAnotherFoundFileClaims) {
    struct Case {
        const char* second;
        FatDateTime written;
        const char* first;   // FIRST's rating and reason
        const char* others;  // SECOND's
    };
    const Case cases[] = {
        {"/SECOND.BIN",
         {},
         "fair: read in 2 pieces around clusters 42-43 (cluster 42 is claimed by /?ECOND.BIN)",
         "fair: shares clusters with /?IRST.BIN"},
        {"/SECOND.BIN",
         {.hour = 13},
         "fair: shares clusters with /?ECOND.BIN",
         "fair: shares clusters with /?IRST.BIN"},
        {"/SECOND.JPG",
         {},
         "fair: shares clusters with /?ECOND.JPG",
         "fair: shares clusters with /?IRST.BIN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        FatImageBuilder b(FatType::Fat16);
        const uint32_t cluster = b.ClusterSize();
        b.AddFile(c.second, PatternBytes(2 * cluster, 2),
                  {.clusters = {42, 43}, .modified = c.written});
        b.AddFile("/FIRST.BIN", PatternBytes(3 * cluster, 1), {.clusters = {40, 41, 44}});
        b.DeleteFile("/FIRST.BIN");
        b.DeleteFile(c.second);
        ScannedDrive d;
        d.Scan(b);
        const auto text = [&](const std::string& name) {
            const auto r = RatingOf(d, name);
            return std::string(RatingName(r.rating)) + ": " + r.reason;
        };
        EXPECT_EQ(text("?IRST.BIN"), c.first);
        EXPECT_EQ(text(std::string("?") + (c.second + 2)), c.others);
    }
}

TEST(Ratings, AUsedClusterIsNamed) {
    FatImageBuilder b(FatType::Fat16);
    const uint32_t cluster = b.ClusterSize();
    b.AddFile("/GONE.BIN", PatternBytes(3 * cluster, 1), {.clusters = {40, 41, 42}});
    b.DeleteFile("/GONE.BIN");
    b.AddFile("/LIVE.BIN", PatternBytes(cluster, 2), {.clusters = {41}});
    ScannedDrive d;
    d.Scan(b);
    EXPECT_EQ(RatingOf(d, "?ONE.BIN").rating, RATING_FAIR);
    EXPECT_EQ(RatingOf(d, "?ONE.BIN").reason, "cluster 41 is in use");
}

// Windows clears the high word of the start cluster when it deletes a file on FAT32: the
// entry then points 65536 x k clusters below the file.
class LostHighWord : public testing::Test {
  protected:
    // A FAT32 volume of about 80,000 clusters (one sector each) with files beyond cluster
    // 65,535, deleted the way Windows deletes them.
    FatImageBuilder b_{FatType::Fat32};

    void AddDeleted(const std::string& path, const std::vector<uint8_t>& data, uint32_t first) {
        std::vector<uint32_t> clusters;
        for (uint32_t c = 0; c * b_.ClusterSize() < data.size(); ++c) clusters.push_back(first + c);
        b_.AddFile(path, data, {.clusters = clusters});
        b_.DeleteFile(path);
        b_.Entry(path)[DIR_CLUSTER_HIGH] = 0;
        b_.Entry(path)[DIR_CLUSTER_HIGH + 1] = 0;
    }
};

TEST_F(LostHighWord, ThePlaceWhoseBytesAreOfTheNamesTypeIsTaken) {
    b_.AddDirectory("/DCIM");
    // Old photos' data at the low places, where the entries now point.
    b_.AddFile("/DCIM/LIVE.JPG", JpegLikeBytes(4000, 9),
               {.clusters = {3000, 3001, 3002, 3003, 3004, 3005, 3006, 3007}});
    AddDeleted("/DCIM/IMG_0001.JPG", JpegLikeBytes(4000, 1), 70000);
    AddDeleted("/DCIM/IMG_0002.JPG", JpegLikeBytes(4000, 2), 70008);
    AddDeleted("/DCIM/DATA.BIN", PatternBytes(2000, 3), 70100);
    ScannedDrive d;
    d.Scan(b_);
    // DATA.BIN's place is the only one holding anything, but nothing says its bytes are of
    // its kind: the likely place, "fair".
    for (const auto& [name, start, rating] :
         std::vector<std::tuple<std::string, uint32_t, uint8_t>>{
             {"?MG_0001.JPG", 70000, RATING_GOOD},
             {"?MG_0002.JPG", 70008, RATING_GOOD},
             {"?ATA.BIN", 70100, RATING_FAIR}}) {
        const Rated got = RatingOf(d, name);
        EXPECT_EQ(got.start, start) << name;
        EXPECT_EQ(got.rating, rating) << name;
        EXPECT_NE(got.reason.find("start cluster " + std::to_string(start) +
                                  " guessed: high word restored from"),
                  std::string::npos)
            << name << ": " << got.reason;
    }
}

// A camera's photo whose entry points at the start of another deleted photo, one written below
// cluster 65,536 (whose high word is 0 by nature): its neighbours in the folder tell where it
// lies, and the bytes there prove it. Taken where the entry pointed, both photos claimed one
// place and neither was good.
TEST_F(LostHighWord, APhotoPointingAtAnotherPhotoLiesAmongItsNeighbours) {
    b_.AddDirectory("/OLD");
    b_.AddFile("/OLD/FIRST.JPG", JpegLikeBytes(4000, 5),
               {.clusters = {4464, 4465, 4466, 4467, 4468, 4469, 4470, 4471}});
    b_.DeleteFile("/OLD/FIRST.JPG");
    b_.AddDirectory("/DCIM");
    b_.AddFile("/DCIM/LIVE1.JPG", JpegLikeBytes(4000, 6),
               {.clusters = {69992, 69993, 69994, 69995, 69996, 69997, 69998, 69999}});
    AddDeleted("/DCIM/IMG_0001.JPG", JpegLikeBytes(4000, 1), 4464 + 65536);
    b_.AddFile("/DCIM/LIVE2.JPG", JpegLikeBytes(4000, 7),
               {.clusters = {70008, 70009, 70010, 70011, 70012, 70013, 70014, 70015}});
    ScannedDrive d;
    d.Scan(b_);
    for (const auto& [name, start] : std::vector<std::pair<std::string, uint32_t>>{
             {"?IRST.JPG", 4464}, {"?MG_0001.JPG", 4464 + 65536}}) {
        const Rated got = RatingOf(d, name);
        EXPECT_EQ(got.start, start) << name;
        EXPECT_EQ(got.rating, RATING_GOOD) << name << ": " << got.reason;
    }
}

// Windows deletes a folder's files and then the folder: every entry loses its high word, the
// "." entry inside the folder's cluster keeps naming that cluster.
TEST_F(LostHighWord, ADeletedFolderIsFoundByTheDotEntryThatNamesIt) {
    b_.AddDirectory("/Trip", {.clusters = {70300}});
    b_.AddFile("/Trip/Beach.jpg", JpegLikeBytes(3000, 4),
               {.clusters = {70301, 70302, 70303, 70304, 70305, 70306}});
    const size_t folder = b_.Locate("/Trip").imageOffset;
    const size_t photo = b_.Locate("/Trip/Beach.jpg").imageOffset;
    b_.DeleteTree("/Trip");
    for (size_t at : {folder, photo}) {
        b_.Image()[at + DIR_CLUSTER_HIGH] = 0;
        b_.Image()[at + DIR_CLUSTER_HIGH + 1] = 0;
    }
    ScannedDrive d;
    d.Scan(b_);
    const int trip = d.Find("Trip");
    ASSERT_GT(trip, 0) << testing::PrintToString(d.Outline());
    EXPECT_EQ(d.Entries()[trip].startCluster, 70300u);
    const Rated beach = RatingOf(d, "Beach.jpg");
    EXPECT_EQ(beach.start, 70301u);
    EXPECT_EQ(beach.rating, RATING_GOOD) << beach.reason;
}

TEST_F(LostHighWord, WithoutEvidenceTheFileIsListedButNeverGood) {
    // Both places hold data and neither begins as a JPEG: the photo's own start is gone.
    b_.AddFile("/FILLER.BIN", PatternBytes(8 * 512, 7),
               {.clusters = {4464, 4465, 4466, 4467, 4468, 4469, 4470, 4471}});
    b_.DeleteFile("/FILLER.BIN");
    AddDeleted("/LOST.JPG", PatternBytes(4000, 1), 70000);
    ScannedDrive d;
    d.Scan(b_);
    const Rated got = RatingOf(d, "?OST.JPG");
    EXPECT_EQ(got.rating, RATING_FAIR);
    EXPECT_EQ(got.reason, "start cluster unsure: its high word may be lost");
}

TEST_F(LostHighWord, ADriverThatKeepsHighWordsIsBelieved) {
    // A deleted neighbour with its high word tells that the deleting driver keeps them.
    b_.AddFile("/KEPT.BIN", PatternBytes(2000, 1), {.clusters = {70200, 70201, 70202, 70203}});
    b_.DeleteFile("/KEPT.BIN");
    b_.AddFile("/LOW.BIN", PatternBytes(2000, 2), {.clusters = {500, 501, 502, 503}});
    b_.DeleteFile("/LOW.BIN");
    b_.AddFile("/FAR.BIN", PatternBytes(2000, 3), {.clusters = {66036, 66037, 66038, 66039}});
    ScannedDrive d;
    d.Scan(b_);
    EXPECT_EQ(RatingOf(d, "?OW.BIN").start, 500u);
    EXPECT_EQ(RatingOf(d, "?OW.BIN").reason, kFreeUnread);
}

}  // namespace
