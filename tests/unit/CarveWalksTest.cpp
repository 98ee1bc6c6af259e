// The structure walks on hand-made files that show each edge: where a file ends by its own
// structure, what breaks it, and bytes that only begin like a file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "carve/CarveSignatures.h"
#include "carve/FormatWalks.h"
#include "fixtures/FileBytes.h"
#include "scan/ClusterOwners.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A file's bytes in memory; past them there is nothing to read.
class MemoryBytes : public CarveBytes {
  public:
    explicit MemoryBytes(Bytes bytes) : bytes_(std::move(bytes)) {}
    bool Read(uint64_t offset, size_t length, uint8_t* out) override {
        if (offset + length > bytes_.size()) return false;
        std::memcpy(out, bytes_.data() + offset, length);
        return true;
    }
    uint64_t Reachable(uint64_t upTo) override { return std::min<uint64_t>(upTo, bytes_.size()); }

  private:
    Bytes bytes_;
};

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes Segment(uint8_t marker, const Bytes& body) {
    const size_t length = body.size() + 2;
    return Bytes{0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)} +
           body;
}

// A baseline JPEG of one scan; `scan` is its entropy-coded data.
Bytes Jpeg(const Bytes& app1, const Bytes& scan) {
    return Bytes{0xFF, 0xD8} + Segment(0xE1, app1) + Segment(0xDB, Bytes(65, 1)) +
           Segment(0xC0, Bytes(15, 1)) + Segment(0xDA, Bytes(10, 0)) + scan + Bytes{0xFF, 0xD9};
}

Bytes Box(const char* type, const Bytes& body) {
    const uint32_t size = static_cast<uint32_t>(body.size() + 8);
    return Bytes{static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                 static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)} +
           Bytes(type, type + 4) + body;
}

Bytes Ftyp(const char* brand) {
    return Box("ftyp", Bytes(brand, brand + 4) + Bytes(8, 0));
}

struct Case {
    const char* name;
    Bytes file;
    CarveStatus status;
    uint64_t length;  // of what holds
    const char* extension;
};

const Bytes kScan = {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56, 0xFF, 0xD1, 0x78};
const Bytes kThumbnail = Jpeg({}, kScan);  // inside APP1, as EXIF keeps it

std::vector<Case> Cases() {
    const Bytes photo = Jpeg(Text("Exif") + Bytes(2, 0) + kThumbnail, kScan);
    const Bytes movie = Ftyp("isom") + Box("mdat", Bytes(3000, 7)) + Box("moov", Bytes(50, 0));
    const Bytes png = Text("\x89PNG\r\n\x1a\n") + Bytes{0, 0, 0, 13} + Text("IHDR") +
                      Bytes(13 + 4, 1) + Bytes{0, 0, 0, 0} + Text("IEND") + Bytes(4, 2);
    const Bytes pdf = Text("%PDF-1.4\n1 0 obj\n<< >>\nendobj\nstartxref\n9\n%%EOF\n") +
                      Text("2 0 obj\n<< >>\nendobj\nstartxref\n40\n%%EOF\n");
    return {
        {"a JPEG ends at its own end, the thumbnail inside its EXIF with it",
         photo + RandomBytes(5000, 1), CarveStatus::Complete, photo.size(), "jpg"},
        {"a JPEG whose restart markers come out of order is damaged there",
         Jpeg({}, {0x12, 0xFF, 0xD0, 0x34, 0xFF, 0xD2, 0x56}), CarveStatus::Damaged,
         2 + 4 + 69 + 19 + 14 + 4, "jpg"},
        {"a JPEG whose bytes run out in its scan is damaged", Bytes(photo.begin(), photo.end() - 2),
         CarveStatus::Damaged, photo.size() - 2, "jpg"},
        {"JPEG headers without a scan are no file",
         Bytes{0xFF, 0xD8} + Segment(0xE0, Bytes(14, 0)) + RandomBytes(3000, 2),
         CarveStatus::NotAFile, 0, ""},
        {"a movie with its index last", movie + Bytes(4096, 0), CarveStatus::Complete, movie.size(),
         "mp4"},
        {"a movie with its index first",
         Ftyp("qt  ") + Box("moov", Bytes(50, 0)) + Box("mdat", Bytes(3000, 7)),
         CarveStatus::Complete, 20 + 58 + 3008, "mov"},
        {"a movie whose index is gone is damaged after its data",
         Ftyp("isom") + Box("mdat", Bytes(3000, 7)) + RandomBytes(4096, 3), CarveStatus::Damaged,
         20 + 3008, "mp4"},
        {"a PNG ends after IEND", png + Bytes(100, 0), CarveStatus::Complete, png.size(), "png"},
        {"a PDF ends at the last %%EOF its updates reach", pdf + Text("garbage %%EOF\n"),
         CarveStatus::Complete, pdf.size(), "pdf"},
    };
}

TEST(CarveWalks, EachFormatEndsWhereItsStructureSays) {
    for (const Case& c : Cases()) {
        MemoryBytes bytes(c.file);
        const CarveFormat format = CarveFormatAt(c.file.data(), c.file.size());
        ASSERT_NE(format, CarveFormat::None) << c.name;
        const CarvedFile found = WalkCarvedFile(format, bytes);
        EXPECT_EQ(found.status, c.status) << c.name;
        if (c.status == CarveStatus::NotAFile) continue;
        EXPECT_EQ(found.length, c.length) << c.name;
        EXPECT_EQ(found.extension, c.extension) << c.name;
    }
}

TEST(CarveWalks, RandomBytesUnderAFormatsFirstBytesAreNoFile) {
    const std::vector<Bytes> heads = {{0xFF, 0xD8, 0xFF, 0xE1},
                                      Text("\x89PNG\r\n\x1a\n"),
                                      Text("GIF89a"),
                                      Text("%PDF-1.5"),
                                      Text("PK\x03\x04"),
                                      Text("II*\0"),
                                      Bytes{0, 0, 0, 0x18, 'f', 't', 'y', 'p'}};
    for (unsigned seed = 0; seed < 10; ++seed) {
        for (const Bytes& head : heads) {
            const Bytes file = head + RandomBytes(200000, seed);
            MemoryBytes bytes(file);
            const CarveFormat format = CarveFormatAt(file.data(), file.size());
            if (format == CarveFormat::None) continue;
            EXPECT_EQ(WalkCarvedFile(format, bytes).status, CarveStatus::NotAFile)
                << CarveFormatName(format) << " seed " << seed;
        }
    }
}

TEST(ClusterOwners, TheFirstClaimStandsAndTheRestIsAdded) {
    ClusterOwners owners;
    owners.Claim(10, 20, 1);
    owners.Claim(5, 25, 2);
    owners.Claim(30, 31, 3);
    EXPECT_EQ(owners.OwnerOf(4), ClusterOwners::kNobody);
    EXPECT_EQ(owners.OwnerOf(5), 2);
    EXPECT_EQ(owners.OwnerOf(10), 1);
    EXPECT_EQ(owners.OwnerOf(19), 1);
    EXPECT_EQ(owners.OwnerOf(20), 2);
    EXPECT_EQ(owners.OwnerOf(24), 2);
    EXPECT_FALSE(owners.Owned(25));
    EXPECT_EQ(owners.OwnerOf(30), 3);
    EXPECT_FALSE(owners.Owned(31));
}

}  // namespace
