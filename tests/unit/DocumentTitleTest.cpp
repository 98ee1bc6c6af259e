// A document's title from its own metadata, for the carved file's name: the text decodings
// (XML, PDF strings, file-name safety) and the walks to the one object or member that holds
// it, on hand-made documents that show each edge.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "carve/DocumentTitle.h"
#include "carve/MetadataText.h"
#include "fixtures/MemoryCarveBytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// `what` is printed when a row fails, because the loops check many rows at one and the same line.
// In the tests that use this type an empty `out` means that no text was found.
struct TextCase {
    const char* what;
    std::string in;
    std::string out;
};

// The name has to match as a whole, so `dc:titles` doesn't count as `dc:title`. An element that is
// empty or never closed gives an empty string, not the text up to the end. Entities come out as
// UTF-8: `&#233;` is U+00E9 and becomes C3 A9. Runs of white space shrink to one space and those
// at the ends go.
TEST(DocumentTitle, XmlElementTextTakesTheElementsTextDecoded) {
    const TextCase cases[] = {
        {"entities", "<cp:x><dc:title>Quarterly report &amp; plans</dc:title></cp:x>",
         "Quarterly report & plans"},
        {"numeric entities", "<dc:title>caf&#233; &#x263A;</dc:title>", "caf\xC3\xA9 \xE2\x98\xBA"},
        {"XMP list: its first item",
         "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Budget</rdf:li>"
         "<rdf:li xml:lang='de'>Haushalt</rdf:li></rdf:Alt></dc:title>",
         "Budget"},
        {"white space", "<dc:title xml:lang=\"en\">\n  Two\t lines \n</dc:title>", "Two lines"},
        {"empty element", "<dc:title/><dc:subject>no</dc:subject>", ""},
        {"another element that begins so", "<dc:titles>no</dc:titles>", ""},
        {"not closed", "<dc:title>cut off", ""},
    };
    for (const TextCase& c : cases) EXPECT_EQ(XmlElementText(c.in, "dc:title"), c.out) << c.what;
}

// Reading stops at the bracket that closes the first one, so `(x (y) z) extra)` ends after `z` and
// what follows the string is ignored. In `<48 6 >` the space is skipped and the missing last digit
// counts as 0, giving 0x48 0x60, which is "H`". A leading FE FF switches to UTF-16BE, whether
// written in hex or as octal escapes. The pair D83D DE00 is 0x10000 + (0x3D << 10) + 0x200 =
// U+1F600, four bytes in UTF-8.
TEST(DocumentTitle, PdfStringTextDecodesLiteralAndHexStrings) {
    const TextCase cases[] = {
        {"literal", " (Budget 2024/25: draft)/Author(Ann)", "Budget 2024/25: draft"},
        {"escapes", "(a \\(b\\) c\\\\ \\101\\t.)", "a (b) c\\ A\t."},
        {"nested brackets", "(x (y) z) extra)", "x (y) z"},
        {"UTF-16BE in hex", "<FEFF00E9005400E9>", "\xC3\xA9T\xC3\xA9"},
        {"UTF-16BE in a literal", "(\\376\\377\\000A\\000B)", "AB"},
        {"UTF-16BE surrogate pair", "<FEFFD83DDE00>", "\xF0\x9F\x98\x80"},
        {"PDFDocEncoding", "(caf\\351)", "caf\xC3\xA9"},
        {"hex with space and odd digits", "<48 6 >", "H`"},
        {"not closed", "(abc", ""},
        {"no string", "/Foo", ""},
        {"a dictionary is no string", "<< /A 1 >>", ""},
    };
    for (const TextCase& c : cases) EXPECT_EQ(PdfStringText(c.in), c.out) << c.what;
}

// A character that a file name can't hold becomes a space, and neighbouring spaces then merge: in
// `2024/25: draft?` the slash leaves one space, the colon joins the space after it, and the
// question mark disappears at the end. A name made only of such characters comes out empty, so a
// caller has to be ready for no name at all.
TEST(DocumentTitle, FileNameSafeKeepsWhatEveryFileSystemHolds) {
    const TextCase cases[] = {
        {"separators and reserved", "Budget 2024/25: draft?", "Budget 2024 25 draft"},
        {"dots and spaces at the ends", " ..hidden name.. ", "hidden name"},
        {"control characters",
         "a\tb\nc\x7F"
         "d",
         "a b c d"},
        {"nothing left", "?*|", ""},
        {"invalid UTF-8 left out", "\xFFok\xC3", "ok"},
        {"kept as it is", "Canon EOS 80D", "Canon EOS 80D"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(FileNameSafe(c.in), c.out) << c.what;
    // The limit counts bytes, not characters. Each accented letter here takes two, so of the 200
    // bytes four letters (8 bytes) fit into 9; a fifth would need 10, and half a letter would be
    // invalid UTF-8.
    std::string accents;
    for (int i = 0; i < 100; ++i) accents += "\xC3\xA9";
    EXPECT_EQ(FileNameSafe(accents, 9), "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9")
        << "cut between characters";
}

// The size handed to PdfTitle is that of the whole string, so the document ends exactly where the
// last trailer does.
std::string TitleOfPdf(const std::string& pdf) {
    MemoryBytes bytes(Bytes(pdf.begin(), pdf.end()));
    CarveReader r(bytes);
    return PdfTitle(r, pdf.size());
}

// Object 12 is the one that `/Info` names, and its number must match in full: `112 0 obj` also
// ends in `12 0 obj`. When the object occurs twice, the later one wins, as an update appends it.
// XMP is the fallback when no Info object is found in the clear, and its placeholder `Untitled`
// counts as no title.
TEST(DocumentTitle, APdfsTitleIsTheInfoObjectsItsLastTrailerNames) {
    const std::string head = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";
    // The cross-reference table holds only the free entry 0 and `startxref` is 0, so no offset
    // leads to object 12; it can be found only by its `12 0 obj` line. That lets the rows add
    // objects without computing offsets.
    const std::string tail =
        "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 3 /Root 1 0 R "
        "/Info 12 0 R >>\nstartxref\n0\n%%EOF\n";
    const TextCase cases[] = {
        {"plain", head + "12 0 obj\n<< /Producer (gs) /Title (Letter to Ann) >>\nendobj\n" + tail,
         "Letter to Ann"},
        {"another object whose number ends so",
         head + "12 0 obj\n<</Title(Right)>>\nendobj\n112 0 obj\n<</Title(Wrong)>>\nendobj\n" +
             tail,
         "Right"},
        {"redefined by an update",
         head + "12 0 obj\n<</Title(Old)>>\nendobj\n" + tail +
             "12 0 obj\n<</Title(New)>>\nendobj\n" + tail,
         "New"},
        {"a key that begins like /Title",
         head + "12 0 obj\n<</Titles(No)/Title<FEFF0059>>>\nendobj\n" + tail, "Y"},
        {"the Info object compressed away: the XMP's title",
         head +
             "5 0 obj\n<</Type/Metadata>>stream\n<dc:title><rdf:Alt><rdf:li>From XMP"
             "</rdf:li></rdf:Alt></dc:title>\nendstream\nendobj\n" +
             tail,
         "From XMP"},
        {"no title anywhere", head + "12 0 obj\n<</Producer(gs)>>\nendobj\n" + tail, ""},
        {"an Info object without one: the XMP's placeholder is no title",
         head +
             "12 0 obj\n<</Producer(gs)>>\nendobj\n5 0 obj\n<</Type/Metadata>>stream\n"
             "<dc:title><rdf:Alt><rdf:li>Untitled</rdf:li></rdf:Alt></dc:title>\nendstream\n"
             "endobj\n" +
             tail,
         ""},
    };
    for (const TextCase& c : cases) EXPECT_EQ(TitleOfPdf(c.in), c.out) << c.what;
}

// Appends the low `bytes` bytes of `v`, the lowest first: 0x04034B50 with 4 becomes 50 4B 03 04.
// `bytes` must not exceed 4, as a shift by 32 or more is undefined for a 32-bit value.
void PutLe(Bytes& b, uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

Bytes RawDeflate(const std::string& text) {
    z_stream z{};
    // Negative window bits make zlib leave out its own header and checksum. ZIP members hold the
    // bare deflate stream, so a reader would stumble over the two extra bytes in front.
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst case for this stream, so the single call with Z_FINISH below
    // can't run out of room and needs no loop.
    Bytes out(deflateBound(&z, text.size()));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // Cuts the buffer from the worst case to the bytes produced; otherwise the unused zeros would
    // count in the compressed size that Zip records.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A ZIP archive of the members as given, each stored or deflated.
struct ZipMember {
    std::string name;
    std::string text;
    bool deflated;
};

// Builds both halves in one pass: the local headers with their data go to `out`, the matching
// central records to `directory`, which is appended after the last member. The two descriptions of
// a member must agree on method, sizes and name.
Bytes Zip(const std::vector<ZipMember>& members) {
    Bytes out, directory;
    for (const ZipMember& m : members) {
        const Bytes data = m.deflated ? RawDeflate(m.text) : Bytes(m.text.begin(), m.text.end());
        // Taken before the local header is written, because the central record must point to the
        // header's first byte, not to the data.
        const auto offset = static_cast<uint32_t>(out.size());
        PutLe(out, 0x04034B50, 4);
        PutLe(out, 20, 2), PutLe(out, 0, 2), PutLe(out, m.deflated ? 8 : 0, 2);
        PutLe(out, 0, 4), PutLe(out, 0, 4);  // time, CRC: not read
        PutLe(out, static_cast<uint32_t>(data.size()), 4);
        PutLe(out, static_cast<uint32_t>(m.text.size()), 4);
        PutLe(out, static_cast<uint32_t>(m.name.size()), 2), PutLe(out, 0, 2);
        out.insert(out.end(), m.name.begin(), m.name.end());
        out.insert(out.end(), data.begin(), data.end());
        PutLe(directory, 0x02014B50, 4);
        PutLe(directory, 20, 2), PutLe(directory, 20, 2), PutLe(directory, 0, 2);
        PutLe(directory, m.deflated ? 8 : 0, 2), PutLe(directory, 0, 4), PutLe(directory, 0, 4);
        PutLe(directory, static_cast<uint32_t>(data.size()), 4);
        PutLe(directory, static_cast<uint32_t>(m.text.size()), 4);
        PutLe(directory, static_cast<uint32_t>(m.name.size()), 2);
        // Extra field, comment and disk number are zero, as are the attributes on the next line;
        // the member's offset closes the fixed 46 bytes, and the name follows.
        PutLe(directory, 0, 2), PutLe(directory, 0, 2), PutLe(directory, 0, 2);
        PutLe(directory, 0, 2), PutLe(directory, 0, 4), PutLe(directory, offset, 4);
        directory.insert(directory.end(), m.name.begin(), m.name.end());
    }
    // The directory's start has to be noted before the directory is appended, since the end record
    // stores it.
    const auto at = static_cast<uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    // The end record has 22 bytes, and the last two are the length of an empty archive comment, so
    // the archive ends exactly with this record.
    PutLe(out, 0x06054B50, 4), PutLe(out, 0, 2), PutLe(out, 0, 2);
    PutLe(out, static_cast<uint32_t>(members.size()), 2);
    PutLe(out, static_cast<uint32_t>(members.size()), 2);
    PutLe(out, static_cast<uint32_t>(directory.size()), 4), PutLe(out, at, 4), PutLe(out, 0, 2);
    return out;
}

std::string TitleOfZip(const Bytes& zip, const std::string& extension) {
    MemoryBytes bytes(zip);
    CarveReader r(bytes);
    return ZipDocumentTitle(r, zip.size(), extension);
}

// The extension decides which member is read: `docProps/core.xml` for docx and xlsx, `meta.xml`
// for odt, none for a plain zip even when such a member is there.
TEST(DocumentTitle, AnOfficeOrOdfDocumentsTitleIsItsMetadataMembers) {
    const std::string core =
        "<?xml version='1.0'?><cp:coreProperties><dc:title>Plans &amp; "
        "figures</dc:title><dc:creator>Ann</dc:creator></cp:coreProperties>";
    const std::string meta = "<office:meta><dc:title>Minutes</dc:title></office:meta>";
    // Repetitive text, so its deflated size is far below its 5000-odd bytes. It stands before the
    // metadata member, which is therefore not at offset 0.
    const std::string other = "<w:document>" + std::string(5000, 'w') + "</w:document>";
    EXPECT_EQ(
        TitleOfZip(Zip({{"word/document.xml", other, true}, {"docProps/core.xml", core, true}}),
                   "docx"),
        "Plans & figures");
    EXPECT_EQ(TitleOfZip(Zip({{"docProps/core.xml", core, false}}), "xlsx"), "Plans & figures")
        << "stored";
    EXPECT_EQ(TitleOfZip(Zip({{"mimetype", "application/vnd.oasis.opendocument.text", false},
                              {"meta.xml", meta, true}}),
                         "odt"),
              "Minutes");
    EXPECT_EQ(TitleOfZip(Zip({{"docProps/core.xml", core, true}}), "zip"), "")
        << "a plain archive's members name no title";
    EXPECT_EQ(TitleOfZip(Zip({{"word/document.xml", other, true}}), "docx"), "")
        << "no metadata member";
    // One byte less leaves 21 of the end record's 22, so no complete record ends where the archive
    // does.
    Bytes cut = Zip({{"docProps/core.xml", core, true}});
    cut.pop_back();
    EXPECT_EQ(TitleOfZip(cut, "docx"), "") << "no end record where the archive ends";
}

}  // namespace
