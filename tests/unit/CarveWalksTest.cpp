// The structure walks on hand-made files that show each edge: where a file ends by its own
// structure, what breaks it, and bytes that only begin like a file.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "carve/CarveSignatures.h"
#include "carve/FormatWalks.h"
#include "fixtures/FileBytes.h"
#include "fixtures/MemoryCarveBytes.h"
#include "fixtures/RarArchiveBytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Taking `a` by value lets a chain such as `x + y + z` move the growing buffer along rather than
// copy it for each part.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A literal passed here first becomes a std::string and so ends at its first zero byte; zeros that
// belong to the data are appended as Bytes, as after "Exif" below.
Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The big-endian length counts its own two bytes but not the marker: a body of 65 gives 67 (00 43)
// and a segment of 69 bytes. The body must stay within 65533 bytes, or the length loses its high
// bits.
Bytes Segment(uint8_t marker, const Bytes& body) {
    const size_t length = body.size() + 2;
    return Bytes{0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)} +
           body;
}

// A baseline JPEG of one scan; `scan` is its entropy-coded data.
Bytes Jpeg(const Bytes& app1, const Bytes& scan) {
    // With an empty `app1` the scan starts at byte 108: 2 for the start marker, then segments of
    // 4, 69, 19 and 14 bytes. The damaged-scan case spells out this sum, so a change to a body
    // size here changes its expected length.
    return Bytes{0xFF, 0xD8} + Segment(0xE1, app1) + Segment(0xDB, Bytes(65, 1)) +
           Segment(0xC0, Bytes(15, 1)) + Segment(0xDA, Bytes(10, 0)) + scan + Bytes{0xFF, 0xD9};
}

// The size field counts itself and the type, 8 bytes on top of the body: a body of 50 makes a box
// of 58. `type` must point to at least four characters.
Bytes Box(const char* type, const Bytes& body) {
    const uint32_t size = static_cast<uint32_t>(body.size() + 8);
    return Bytes{static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                 static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)} +
           Bytes(type, type + 4) + body;
}

// Comes to 20 bytes, 8 of box header, 4 of brand and 8 zeros, which is the 20 in the movie cases'
// lengths. The brand is what separates the case expecting "mp4" from the one expecting "mov".
Bytes Ftyp(const char* brand) {
    return Box("ftyp", Bytes(brand, brand + 4) + Bytes(8, 0));
}

// MPEG-1 layer III frames of 128 kbit/s at 44.1 kHz, 417 bytes each; the first an encoder's
// Info frame that counts the bytes of all of them when `counted`.
Bytes Mp3Frames(int frames, bool counted) {
    Bytes out;
    // The filler `i + 1` is not 0xFF in any of the first 254 frames, so no frame sync can appear
    // inside a frame by accident.
    for (int i = 0; i < frames; ++i) {
        Bytes frame = {0xFF, 0xFB, 0x90, 0x64};
        frame.resize(417, static_cast<uint8_t>(i + 1));
        if (i == 0 && counted) {
            // For 12 frames this is 5004, stored big-endian as 00 00 13 8C. The flags value 2
            // before it says that only the byte count follows.
            const uint32_t bytes = 417u * frames;
            const Bytes info = {'I',
                                'n',
                                'f',
                                'o',
                                0,
                                0,
                                0,
                                2,
                                static_cast<uint8_t>(bytes >> 24),
                                static_cast<uint8_t>(bytes >> 16),
                                static_cast<uint8_t>(bytes >> 8),
                                static_cast<uint8_t>(bytes)};
            // The tag belongs after the 4 header bytes and the 32 bytes of side information that a
            // stereo MPEG-1 frame carries, hence offset 36.
            std::copy(info.begin(), info.end(), frame.begin() + 36);
        }
        out = out + frame;
    }
    return out;
}

// `cut` must not exceed the size: the subtraction is unsigned and would wrap to a huge length.
Bytes Truncated(Bytes b, size_t cut) {
    b.resize(b.size() - cut);
    return b;
}

// The tag's size field holds seven bits per byte and only its last byte is set, so `body` can be
// at most 127. The 10-byte header is not counted in it: a body of 40 makes 50 bytes in the file.
Bytes Id3v2(size_t body) {
    return Text("ID3") + Bytes{3, 0, 0, 0, 0, 0, static_cast<uint8_t>(body)} + Bytes(body, 0);
}

// The tag has a fixed size of 128 bytes, 3 of mark and 125 of text fields, here blank.
Bytes Id3v1() {
    return Text("TAG") + Bytes(125, ' ');
}

// What gzip writes for `data`, through zlib.
Bytes Gzip(const Bytes& data) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    // That default header has no name and a zero time, so equal data gives equal bytes and the
    // cases can call this again to get a length.
    deflateInit2(&z, 9, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, data.size()) + 64);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // One call with Z_FINISH is enough because the output buffer was sized from deflateBound, with
    // some room to spare.
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Bytes Le32Bytes(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// A compound file of 512-byte sectors: sector 0 the allocation table, 1 the directory (the
// root and a "WordDocument" stream), 2 and 3 the stream's data.
Bytes CompoundFile() {
    // The fields up to here fill 80 bytes. They give a sector size of 2^9, one table sector, the
    // directory's first sector 1, and, as the last value, sector 0 as the place of the table.
    Bytes header = Bytes{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1} + Bytes(16, 0) +
                   Bytes{0x3E, 0, 3, 0, 0xFE, 0xFF, 9, 0, 6, 0} + Bytes(10, 0) + Le32Bytes(1) +
                   Le32Bytes(1) + Le32Bytes(0) + Le32Bytes(4096) + Le32Bytes(0xFFFFFFFE) +
                   Le32Bytes(0) + Le32Bytes(0xFFFFFFFE) + Le32Bytes(0) + Le32Bytes(0);
    // The other 108 table slots are marked unused; their 432 bytes bring the header to exactly
    // 512, so sector n starts at 512 * (n + 1).
    for (int i = 1; i < 109; ++i) header = header + Le32Bytes(0xFFFFFFFF);
    // One entry per sector: 0 is the table itself, 1 a chain of one sector, 2 leads to 3, and 3
    // ends the chain. The rest is free, so the last sector in use is 3 and the file ends at 5 *
    // 512.
    Bytes table =
        Le32Bytes(0xFFFFFFFD) + Le32Bytes(0xFFFFFFFE) + Le32Bytes(3) + Le32Bytes(0xFFFFFFFE);
    while (table.size() < 512) table = table + Le32Bytes(0xFFFFFFFF);
    // Names are UTF-16 in a 64-byte field, and the length after it is in bytes with the closing
    // zero included: "Root Entry" gives 22. Type, start and size stay zero.
    const auto entry = [](const std::string& name) {
        Bytes e;
        for (char c : name) e = e + Bytes{static_cast<uint8_t>(c), 0};
        e.resize(64, 0);
        e = e + Bytes{static_cast<uint8_t>(2 * name.size() + 2), 0};
        e.resize(128, 0);
        return e;
    };
    const Bytes directory = entry("Root Entry") + entry("WordDocument") + Bytes(256, 0);
    return header + table + directory + Bytes(1024, 0x5A);
}

// For NotAFile only `status` is compared, so `length` and `extension` are placeholders there.
struct Case {
    const char* name;
    Bytes file;
    CarveStatus status;
    uint64_t length;  // of what holds
    const char* extension;
};

// FF 00 is a data byte of FF, and FF D0 and FF D1 are restart markers in their due order, so none
// of them ends the scan.
const Bytes kScan = {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56, 0xFF, 0xD1, 0x78};
// Must stay below kScan: namespace constants of one file are initialized in the order they are
// written.
const Bytes kThumbnail = Jpeg({}, kScan);  // inside APP1, as EXIF keeps it

std::vector<Case> Cases() {
    // The thumbnail brings an end marker of its own, so the walk must step over APP1 by its length
    // rather than search for FF D9.
    const Bytes photo = Jpeg(Text("Exif") + Bytes(2, 0) + kThumbnail, kScan);
    const Bytes movie = Ftyp("isom") + Box("mdat", Bytes(3000, 7)) + Box("moov", Bytes(50, 0));
    // The CRC fields hold filler, so the case stays Complete only while the walk does not compare
    // them.
    const Bytes png = Text("\x89PNG\r\n\x1a\n") + Bytes{0, 0, 0, 13} + Text("IHDR") +
                      Bytes(13 + 4, 1) + Bytes{0, 0, 0, 0} + Text("IEND") + Bytes(4, 2);
    // Two revisions, each closed by its own startxref and %%EOF. The case appends a third %%EOF
    // with no startxref before it, which must not lengthen the file.
    const Bytes pdf = Text("%PDF-1.4\n1 0 obj\n<< >>\nendobj\nstartxref\n9\n%%EOF\n") +
                      Text("2 0 obj\n<< >>\nendobj\nstartxref\n40\n%%EOF\n");
    // Most files are followed by random or zero bytes, so an end taken from the buffer instead of
    // the structure would show. Several lengths come from building the same file again, which
    // needs RandomBytes to repeat itself for the same size and seed.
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
        {"an MP3 ends where its encoder's frame says", Mp3Frames(12, true) + RandomBytes(900, 4),
         CarveStatus::Complete, 12 * 417, "mp3"},
        {"an MP3 ends after the ID3v1 tag that follows its frames",
         Id3v2(40) + Mp3Frames(6, false) + Id3v1() + RandomBytes(900, 5), CarveStatus::Complete,
         50 + 6 * 417 + 128, "mp3"},
        {"an MP3 whose frames stop where nothing says they end is damaged there",
         Id3v2(40) + Mp3Frames(6, false) + RandomBytes(900, 6), CarveStatus::Damaged, 50 + 6 * 417,
         "mp3"},
        {"an MP3 whose frames stop before the count its encoder gave is damaged there",
         Truncated(Mp3Frames(12, true), 4 * 417) + RandomBytes(900, 6), CarveStatus::Damaged,
         8 * 417, "mp3"},
        {"a gzip file of two members ends after the second's trailer",
         Gzip(RandomBytes(5000, 7)) + Gzip(Text("second member")) + Bytes(700, 0),
         CarveStatus::Complete,
         Gzip(RandomBytes(5000, 7)).size() + Gzip(Text("second member")).size(), "gz"},
        {"a gzip file whose trailer does not hold what its stream does is damaged",
         Truncated(Gzip(RandomBytes(5000, 7)), 8) + Bytes(8, 1), CarveStatus::Damaged,
         Gzip(RandomBytes(5000, 7)).size() - 8, "gz"},
        {"a compound file ends after the last sector its table uses",
         CompoundFile() + RandomBytes(3000, 8), CarveStatus::Complete, 5 * 512, "doc"},
        {"a RAR 4 archive ends with its end block",
         Rar4Archive(RandomBytes(3000, 9), Text("b")) + RandomBytes(500, 1), CarveStatus::Complete,
         Rar4Archive(RandomBytes(3000, 9), Text("b")).size(), "rar"},
        {"a RAR 5 archive ends with its end block",
         Rar5Archive(RandomBytes(3000, 9), Text("b")) + RandomBytes(500, 1), CarveStatus::Complete,
         Rar5Archive(RandomBytes(3000, 9), Text("b")).size(), "rar"},
        {"a RAR archive whose end block is gone is damaged after its last block",
         Truncated(Rar5Archive(RandomBytes(3000, 9), Text("b")), 8) + RandomBytes(500, 2),
         CarveStatus::Damaged, Rar5Archive(RandomBytes(3000, 9), Text("b")).size() - 8, "rar"},
    };
}

TEST(CarveWalks, EachFormatEndsWhereItsStructureSays) {
    for (const Case& c : Cases()) {
        MemoryBytes bytes(c.file);
        const CarveFormat format = CarveFormatAt(c.file.data(), c.file.size());
        // Stops the whole test, since a walk without a recognized format would say nothing about
        // the case.
        ASSERT_NE(format, CarveFormat::None) << c.name;
        const CarvedFile found = WalkCarvedFile(format, bytes);
        EXPECT_EQ(found.status, c.status) << c.name;
        if (c.status == CarveStatus::NotAFile) continue;
        EXPECT_EQ(found.length, c.length) << c.name;
        EXPECT_EQ(found.extension, c.extension) << c.name;
    }
}

TEST(CarveWalks, RandomBytesUnderAFormatsFirstBytesAreNoFile) {
    // Each head is enough to look like its format but leaves the structure behind it to chance,
    // some with a plausible first length, such as the 34 of a FLAC stream block.
    const std::vector<Bytes> heads = {{0xFF, 0xD8, 0xFF, 0xE1},
                                      Text("\x89PNG\r\n\x1a\n"),
                                      Text("GIF89a"),
                                      Text("%PDF-1.5"),
                                      Text("PK\x03\x04"),
                                      Text("II*\0"),
                                      Bytes{0, 0, 0, 0x18, 'f', 't', 'y', 'p'},
                                      Text("ID3\x03") + Bytes(6, 0),
                                      Text("fLaC") + Bytes{0, 0, 0, 34},
                                      Bytes{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1},
                                      Text("Rar!\x1A\x07") + Bytes{0},
                                      Text("Rar!\x1A\x07\x01") + Bytes{0},
                                      Bytes{0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 2, 3}};
    for (unsigned seed = 0; seed < 10; ++seed) {
        for (const Bytes& head : heads) {
            const Bytes file = head + RandomBytes(200000, seed);
            MemoryBytes bytes(file);
            const CarveFormat format = CarveFormatAt(file.data(), file.size());
            // Being turned down already at the first bytes is as good as NotAFile from the walk,
            // so such a file counts as passed.
            if (format == CarveFormat::None) continue;
            EXPECT_EQ(WalkCarvedFile(format, bytes).status, CarveStatus::NotAFile)
                << CarveFormatName(format) << " seed " << seed;
        }
    }
}

}  // namespace
