/*
 * Checks the conversions between the bytes of DOS code pages, Unicode code points and UTF-8.
 * OemCodePage is built from a page name and converts both ways; where there is no counterpart it
 * gives "_" as text or -1 as a byte. Tables feed the parameterized tests, and a loop covers all
 * 256 bytes of four pages. Two free functions, for upper case and for the plain letter under an
 * accent, are tested last. The expected texts are literals, so the source must stay in UTF-8.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scan/CodePage.h"

namespace {

// Walks the text one character at a time: the lead byte gives the length, and the rest must be
// trail bytes. For é, C3 A9, the lead gives 2 and A9 passes the mask. An empty text and a NUL both
// pass, so the caller checks for those separately.
bool IsValidUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<uint8_t>(text[i]);
        // 0 marks a byte that cannot start a character: 0x80 to 0xBF are trail bytes, and 0xC0 and
        // 0xC1 could only begin overlong forms. The limits are tried from the highest down, so
        // their order matters.
        size_t length = lead < 0x80    ? 1
                        : lead >= 0xF0 ? 4
                        : lead >= 0xE0 ? 3
                        : lead >= 0xC2 ? 2
                                       : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// Taking uint8_t lets values such as 0x92 stand in the braces; for a signed char they would be a
// narrowing error.
std::string Bytes(std::initializer_list<uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

struct ByteCase {
    const char* codePage;
    uint8_t byte;
    const char* utf8;
};

class OemByteTest : public testing::TestWithParam<ByteCase> {};

TEST_P(OemByteTest, ConvertsToUtf8) {
    const ByteCase& c = GetParam();
    const OemCodePage codePage(c.codePage);
    ASSERT_TRUE(codePage.IsValid());
    EXPECT_EQ(codePage.OemByteToUtf8(c.byte), c.utf8);
}

// 0xE5 is σ, Õ or х depending on the page, so a page name that was ignored would show here.
INSTANTIATE_TEST_SUITE_P(
    Bytes, OemByteTest,
    testing::Values(ByteCase{"CP437", 'A', "A"}, ByteCase{"CP437", 0x82, "é"},
                    ByteCase{"CP437", 0x90, "É"}, ByteCase{"CP437", 0xE5, "σ"},
                    ByteCase{"CP437", 0xE4, "Σ"}, ByteCase{"CP850", 0xE5, "Õ"},
                    ByteCase{"CP866", 0x80, "А"}, ByteCase{"CP866", 0xE5, "х"},
                    ByteCase{"CP932", 0xB1, "ｱ"},
                    // A NUL would end a display name, a lone lead byte is no character.
                    ByteCase{"CP437", 0x00, "_"}, ByteCase{"CP932", 0x92, "_"}));

TEST(OemCodePageTest, DefaultsToCp437) {
    const OemCodePage codePage;
    EXPECT_TRUE(codePage.IsValid());
    EXPECT_EQ(codePage.Name(), "CP437");
    EXPECT_EQ(codePage.OemByteToUtf8(0xE5), "σ");
}

TEST(OemCodePageTest, RefusesNamesThatAreNoCodePage) {
    // iconv can read //TRANSLIT and //IGNORE as requests to approximate or drop characters, so a
    // name carrying them must not pass for a code page.
    for (const char* name : {"NO-SUCH-PAGE", "", "CP437//TRANSLIT", "CP437//IGNORE"}) {
        const OemCodePage codePage(name);
        EXPECT_FALSE(codePage.IsValid()) << name;
        // Still usable without crashing: plain ASCII stays readable.
        EXPECT_EQ(codePage.OemByteToUtf8('A'), "A");
        EXPECT_EQ(codePage.OemByteToUtf8(0xE5), "_");
    }
}

TEST(OemCodePageTest, EveryByteIsOneValidCharacterText) {
    for (const char* name : {"CP437", "CP850", "CP866", "CP932"}) {
        const OemCodePage codePage(name);
        for (int byte = 0; byte < 256; ++byte) {
            const std::string& text = codePage.OemByteToUtf8(static_cast<uint8_t>(byte));
            EXPECT_FALSE(text.empty()) << name << " " << byte;
            EXPECT_TRUE(IsValidUtf8(text)) << name << " " << byte;
            EXPECT_EQ(text.find('\0'), std::string::npos) << name << " " << byte;
        }
    }
}

struct CodePointCase {
    const char* codePage;
    uint32_t codePoint;
    // An int, to hold -1 for "no single byte" beside the values 0 to 255.
    int oem;
};

class CodePointToOemTest : public testing::TestWithParam<CodePointCase> {};

TEST_P(CodePointToOemTest, GivesTheSingleByteOrMinusOne) {
    const CodePointCase& c = GetParam();
    const OemCodePage codePage(c.codePage);
    EXPECT_EQ(codePage.CodePointToOem(c.codePoint), c.oem);
    EXPECT_EQ(codePage.CodePointToOem(c.codePoint), c.oem) << "asked again";
}

// Several rows are the way back of OemByteTest: 0x82 is é there, and 0xE9 gives 0x82 here. 0xD800
// is a surrogate and so no character. In the unknown page 0 gives -1, although it lies in the
// ASCII range.
INSTANTIATE_TEST_SUITE_P(
    CodePoints, CodePointToOemTest,
    testing::Values(CodePointCase{"CP437", 'r', 'r'}, CodePointCase{"CP437", 0xE9, 0x82},
                    CodePointCase{"CP437", 0xC9, 0x90}, CodePointCase{"CP437", 0x3C3, 0xE5},
                    CodePointCase{"CP437", 0x141, -1},  // Ł
                    CodePointCase{"CP852", 0x141, 0x9D}, CodePointCase{"CP437", 0xA4, -1},
                    CodePointCase{"CP437", 0x4E2D, -1}, CodePointCase{"CP850", 0xD5, 0xE5},
                    CodePointCase{"CP437", 0xD800, -1}, CodePointCase{"CP437", 0x1F600, -1},
                    // Double-byte characters have no single byte.
                    CodePointCase{"CP932", 0x4E2D, -1}, CodePointCase{"CP932", 0xFF71, 0xB1},
                    // A name iconv does not know keeps ASCII only.
                    CodePointCase{"NO-SUCH-PAGE", 'A', 'A'},
                    CodePointCase{"NO-SUCH-PAGE", 0xE9, -1}, CodePointCase{"NO-SUCH-PAGE", 0, -1}));

TEST(OemCodePageTest, DoubleByteCharactersConvertWhole) {
    const OemCodePage codePage("CP932");
    EXPECT_EQ(codePage.CodePointToOemBytes(0x4E2D), Bytes({0x92, 0x86}));  // 中
    const std::vector<uint8_t> name{0x92, 0x86, 0x95, 0xB6, 'A'};
    EXPECT_EQ(codePage.OemBytesToUtf8(name.data(), name.size()), "中文A");
    // A lead byte cut off from its trail byte, or followed by no valid trail byte.
    const std::vector<uint8_t> cut{'A', 0x92};
    EXPECT_EQ(codePage.OemBytesToUtf8(cut.data(), cut.size()), "A_");
    // 0x20 cannot follow a lead byte, so only 0x92 turns into _ and the space is kept as a
    // character of its own.
    const std::vector<uint8_t> bad{0x92, 0x20, 'B'};
    EXPECT_EQ(codePage.OemBytesToUtf8(bad.data(), bad.size()), "_ B");
}

TEST(OemCodePageTest, SingleByteRunsConvertByteByByte) {
    const OemCodePage codePage("CP437");
    const std::vector<uint8_t> run{0x90, 'T', 0xE5};
    EXPECT_EQ(codePage.OemBytesToUtf8(run.data(), run.size()), "ÉTσ");
}

TEST(OemCodePageTest, CopiesShareWorkingConversions) {
    OemCodePage copy("CP437");
    {
        const OemCodePage original("CP866");
        // The target already holds another page, and original is gone after the block, so the copy
        // must keep the conversions alive itself.
        copy = original;
    }
    EXPECT_EQ(copy.Name(), "CP866");
    EXPECT_EQ(copy.CodePointToOem(0x410), 0x80);
}

struct Utf8Case {
    uint32_t codePoint;
    const char* utf8;
};

class CodePointToUtf8Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(CodePointToUtf8Test, Encodes) {
    EXPECT_EQ(OemCodePage::CodePointToUtf8(GetParam().codePoint), GetParam().utf8);
}

// 0xFFFF is the last code point of three bytes, 0xD800 and 0xDFFF are the ends of the surrogate
// range, and 0x110000 is one past the last code point.
INSTANTIATE_TEST_SUITE_P(CodePoints, CodePointToUtf8Test,
                         testing::Values(Utf8Case{'A', "A"}, Utf8Case{0xE9, "é"},
                                         Utf8Case{0x4E2D, "中"}, Utf8Case{0xFFFF, "\xEF\xBF\xBF"},
                                         Utf8Case{0x1F600, "😀"}, Utf8Case{0xD800, "_"},
                                         Utf8Case{0xDFFF, "_"}, Utf8Case{0x110000, "_"}));

struct CaseCase {
    uint32_t lower;
    uint32_t upper;
    // The plain Latin letter under the accent or stroke of upper, or 0 when there is none; a plain
    // A also gives 0.
    char base;
};

class LetterCaseTest : public testing::TestWithParam<CaseCase> {};

TEST_P(LetterCaseTest, UpperCaseAndBaseLetter) {
    const CaseCase& c = GetParam();
    EXPECT_EQ(UnicodeUpperCase(c.lower), c.upper);
    EXPECT_EQ(AsciiBaseLetter(c.upper), c.base);
}

// No single offset serves: é to É is 0x20 down, ł to Ł is 1, ё to Ё is 0x50, and ÿ goes up to
// 0x178. ÷ lies among the accented letters but has no upper case; 0x20 less would give ×. Both
// small sigmas share one capital.
INSTANTIATE_TEST_SUITE_P(
    Letters, LetterCaseTest,
    testing::Values(CaseCase{'a', 'A', 0}, CaseCase{'A', 'A', 0}, CaseCase{0xE9, 0xC9, 'E'},
                    CaseCase{0xE0, 0xC0, 'A'}, CaseCase{0xF7, 0xF7, 0},       // ÷
                    CaseCase{0xFF, 0x178, 'Y'}, CaseCase{0x142, 0x141, 'L'},  // ł Ł
                    CaseCase{0x13A, 0x139, 'L'}, CaseCase{0x17E, 0x17D, 'Z'},
                    CaseCase{0x3C3, 0x3A3, 0}, CaseCase{0x3C2, 0x3A3, 0},  // σ ς
                    CaseCase{0x3AC, 0x386, 0}, CaseCase{0x430, 0x410, 0}, CaseCase{0x451, 0x401, 0},
                    CaseCase{0x4E2D, 0x4E2D, 0}));

}  // namespace
