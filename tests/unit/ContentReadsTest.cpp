// The content checks of a listing ask the card at most once per file they check: heads in the
// order of the disk, near pieces in one request, a file's end only where it lies near a head.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <ostream>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "fixtures/ProcessReads.h"
#include "fixtures/ScannedDrive.h"
#include "recover/RecoverSource.h"
#include "recover/ResultText.h"
#include "scan/ContentReads.h"
#include "scan/ContentType.h"
#include "scan/EntryChecks.h"
#include "scan/RatingReason.h"

namespace {

// A volume of 512-byte sectors in memory that counts the requests, each sector holding its
// own number in its first byte.
struct CountingVolume {
    uint32_t bytesPerSector = 512;
    std::set<uint64_t> unreadable;
    int requests = 0;

    int ReadScatteredSectors(uint64_t first, uint32_t count, uint8_t* buffer,
                             std::span<const RequestPart> = {}) {
        ++requests;
        for (uint32_t s = 0; s < count; ++s) {
            if (unreadable.count(first + s) != 0) return 1;
            buffer[size_t{s} * 512] = static_cast<uint8_t>(first + s);
        }
        return 0;
    }
};

struct PiecesCase {
    const char* what;
    std::vector<ContentPiece> pieces;
    std::set<uint64_t> unreadable;
    int requests;
    std::set<int> unread;  // the slots handed no bytes
};

void PrintTo(const PiecesCase& c, std::ostream* os) {
    *os << c.what;
}

ContentPiece Head(int slot, uint64_t sector) {
    return {sector, 0, 4096, true, false, slot};
}
ContentPiece Tail(int slot, uint64_t sector) {
    return {sector, 0, 1024, true, true, slot};
}

class ContentReads : public testing::TestWithParam<PiecesCase> {};

TEST_P(ContentReads, AsksOnceForPiecesNearEachOther) {
    const PiecesCase& c = GetParam();
    CountingVolume v;
    v.unreadable = c.unreadable;
    std::set<int> unread;
    uint64_t last = 0;
    ContentReader<CountingVolume> reader(v, c.pieces);
    while (reader.Next([&](const ContentPiece& p, const uint8_t* bytes) {
        if (p.placed) {
            EXPECT_GE(p.sector, last) << "in the order of the disk";
            last = p.sector;
        }
        if (bytes == nullptr) {
            unread.insert(p.slot);
        } else {
            EXPECT_EQ(bytes[0], static_cast<uint8_t>(p.sector)) << p.slot;
        }
    })) {
    }
    EXPECT_EQ(v.requests, c.requests);
    EXPECT_EQ(unread, c.unread);
}

// 32 KiB are 64 sectors.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContentReads,
    testing::Values(
        PiecesCase{"heads far apart: one request each",
                   {Head(3, 2000), Head(1, 0), Head(2, 1000)},
                   {},
                   3,
                   {}},
        PiecesCase{"heads near each other: one request",
                   {Head(1, 0), Head(2, 40), Head(3, 80)},
                   {},
                   1,
                   {}},
        PiecesCase{"a file's end just before the next head comes with it",
                   {Head(1, 0), Tail(-1, 190), Head(2, 200)},
                   {},
                   2,
                   {}},
        PiecesCase{
            "an end far from every head is not read", {Head(1, 0), Tail(-1, 1000)}, {}, 1, {-1}},
        PiecesCase{"a piece not placed is left to be read alone",
                   {Head(1, 0), ContentPiece{0, 0, 4096, false, false, 2}},
                   {},
                   1,
                   {2}},
        PiecesCase{"a request that fails leaves its pieces to be read alone",
                   {Head(1, 0), Head(2, 40), Head(3, 1000)},
                   {41},
                   2,
                   {1, 2}},
        PiecesCase{"a request holds at most 1 MiB",
                   {Head(1, 0), Head(2, 60), Head(3, 120), Head(4, 2040), Head(5, 2100)},
                   {},
                   2,
                   {}}));

// What a request tells the volume it looks at: each piece's sectors, those within a page of
// each other as one part (a read costs about what copying a few KiB does), and nothing where
// its one piece is the whole request.
struct PartsCase {
    const char* what;
    std::vector<ContentPiece> pieces;
    std::vector<std::pair<size_t, size_t>> parts;  // offset and length into the request
};

void PrintTo(const PartsCase& c, std::ostream* os) {
    *os << c.what;
}

class PartsOfARequest : public testing::TestWithParam<PartsCase> {};

TEST_P(PartsOfARequest, NameThePiecesOfARequest) {
    const PartsCase& c = GetParam();
    bool needed = false;
    uint64_t endSector = 0;
    const size_t end = content_reads::RequestEnd(c.pieces, 0, 512, needed, endSector);
    ASSERT_EQ(end, c.pieces.size()) << "one request";
    std::vector<RequestPart> parts{{1, 1}};  // the last request's
    content_reads::RequestParts(c.pieces, 0, end, c.pieces[0].sector, endSector, 512, parts);
    std::vector<std::pair<size_t, size_t>> got;
    for (const RequestPart& p : parts) got.emplace_back(p.offset, p.length);
    EXPECT_EQ(got, c.parts);
}

INSTANTIATE_TEST_SUITE_P(Cases, PartsOfARequest,
                         testing::Values(PartsCase{"one head: the whole request", {Head(1, 0)}, {}},
                                         PartsCase{"heads 16 KiB apart: a part each",
                                                   {Head(1, 0), Head(2, 40)},
                                                   {{0, 4096}, {40 * 512, 4096}}},
                                         PartsCase{
                                             "an end a page before the next head: one part with it",
                                             {Head(1, 150), Tail(-1, 190), Head(2, 200)},
                                             {{0, 4096}, {40 * 512, 10 * 512 + 4096}}}));

// Twelve deleted photos of 40,000 bytes, the fifth without its end mark; each followed by a
// live file of 64 KiB where `apart`, else back to back. `extension` names them.
FatImageBuilder PhotoCard(bool apart, const std::string& extension) {
    FatImageBuilder b(FatType::Fat16);
    std::vector<std::string> paths;
    for (int i = 0; i < 12; ++i) {
        std::vector<uint8_t> photo = JpegLikeBytes(40000, static_cast<uint8_t>(i + 1));
        if (i == 4) photo.back() = 0;
        paths.push_back("/P" + std::to_string(10 + i) + "." + extension);
        b.AddFile(paths.back(), photo);
        if (apart) b.AddFile("/L" + std::to_string(10 + i) + ".BIN", PatternBytes(65536, 9));
    }
    for (const std::string& path : paths) b.DeleteFile(path);
    return b;
}

uint64_t ReadCallsOfScan(ScannedDrive& d, const FatImageBuilder& b) {
    d.Bind(b);
    const uint64_t before = ReadCallsSoFar();
    d.Rescan();
    return ReadCallsSoFar() - before;
}

// What recovery says of record `name`.
std::string RecoveredText(ScannedDrive& d, const std::string& name) {
    const int dirFd = open(d.dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const RecoverOutcome outcome =
        d.doc.Source().RecoverAt(d.Entries()[d.Find(name)], dirFd, nullptr, nullptr, true);
    close(dirFd);
    return ResultText(outcome, outcome.endCheck);
}

class PhotoListing : public testing::TestWithParam<bool> {};

// One request per photo whichever way they lie; where one's end lies just before the next
// one's head, the end is checked at listing, else at recovery.
TEST_P(PhotoListing, AsksTheCardOncePerPhoto) {
    const bool apart = GetParam();
    ContentTypeOfBytes(JpegLikeBytes(600).data(), 600);  // libmagic reads its database once
    ScannedDrive notes;
    const uint64_t noCheck = ReadCallsOfScan(notes, PhotoCard(apart, "TXT"));
    ScannedDrive photos;
    const uint64_t checked = ReadCallsOfScan(photos, PhotoCard(apart, "JPG"));
    EXPECT_EQ(checked - noCheck, 12u);

    const int cut = photos.Find("?14.JPG");
    ASSERT_GT(cut, 0);
    const FoundEntry& e = photos.Entries()[cut];
    if (apart) {
        EXPECT_EQ(e.rating, RATING_GOOD);
        EXPECT_EQ(RatingReasonText(photos.Entries(), cut),
                  "all clusters free, content begins as a JPEG");
        EXPECT_EQ(RecoveredText(photos, "?14.JPG"),
                  "recovered; end checked: does not end as a JPEG does");
        EXPECT_EQ(RecoveredText(photos, "?13.JPG"), "recovered; end checked: ends as a JPEG does");
    } else {
        EXPECT_EQ(e.rating, RATING_FAIR);
        EXPECT_EQ(RatingReasonText(photos.Entries(), cut), "content does not end as a JPEG does");
        EXPECT_EQ(RatingReasonText(photos.Entries(), photos.Find("?13.JPG")),
                  "all clusters free, content is a JPEG");
        EXPECT_EQ(RecoveredText(photos, "?13.JPG"), "recovered");
    }
}

INSTANTIATE_TEST_SUITE_P(Cards, PhotoListing, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& card) {
                             return std::string(card.param ? "Apart" : "BackToBack");
                         });

}  // namespace
