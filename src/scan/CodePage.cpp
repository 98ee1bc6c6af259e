#include "scan/CodePage.h"

#include <iconv.h>

#include <cerrno>

namespace {

constexpr size_t MAX_CHARACTER_BYTES = 4;

std::shared_ptr<void> OpenDescriptor(const char* to, const char* from) {
    iconv_t descriptor = iconv_open(to, from);
    if (descriptor == reinterpret_cast<iconv_t>(-1)) return nullptr;
    return std::shared_ptr<void>(descriptor, [](void* d) { iconv_close(static_cast<iconv_t>(d)); });
}

// Converts the whole input or nothing: 0 on success, else the errno of the failure (EINVAL
// when the input ends inside a character, EILSEQ when it holds one the target lacks).
int ConvertWhole(void* descriptor, std::string input, std::string& output) {
    iconv_t cd = static_cast<iconv_t>(descriptor);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // start from the initial shift state
    char* in = input.data();
    size_t inLeft = input.size();
    char buffer[16];
    char* out = buffer;
    size_t outLeft = sizeof buffer;
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) return errno;
    output.assign(buffer, out);
    return 0;
}

bool IsSurrogate(uint32_t codePoint) {
    return codePoint >= 0xD800 && codePoint <= 0xDFFF;
}

}  // namespace

OemCodePage::OemCodePage(const std::string& name) : name_(name) {
    oemOfLatin1_.fill(NOT_LOOKED_UP);
    // An empty name would select the locale's character set, and a "//" suffix changes how
    // iconv treats characters the code page lacks: neither names a code page.
    if (!name.empty() && name.find('/') == std::string::npos) {
        fromOem_ = OpenDescriptor("UTF-8", name.c_str());
        toOem_ = OpenDescriptor(name.c_str(), "UTF-8");
        valid_ = fromOem_ && toOem_;
    }
    if (!valid_) {
        fromOem_.reset();
        toOem_.reset();
    }
    BuildByteTable();
}

void OemCodePage::BuildByteTable() {
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<char>(value);
        std::string& text = oemToUtf8_[value];
        text.assign(1, '_');  // not = "_": GCC 12 warns falsely (-Wrestrict) on that
        if (!valid_) {
            // Keep plain ASCII readable so that a mistyped code page name does not hide names.
            if (value > 0 && value < 0x80) text.assign(1, byte);
            continue;
        }
        std::string converted;
        const int result = ConvertWhole(fromOem_.get(), std::string(1, byte), converted);
        if (result == EINVAL) leadBytes_.set(value);
        // A NUL would end the display name early.
        if (result == 0 && !converted.empty() && converted.find('\0') == std::string::npos) {
            text = converted;
        }
    }
}

std::string OemCodePage::OemBytesToUtf8(const uint8_t* bytes, size_t count) const {
    std::string text;
    AppendOemBytesAsUtf8(bytes, count, text);
    return text;
}

void OemCodePage::AppendOemBytesAsUtf8(const uint8_t* bytes, size_t count,
                                       std::string& text) const {
    for (size_t i = 0; i < count;) {
        if (leadBytes_[bytes[i]]) {
            const size_t used = AppendMultiByte(bytes + i, count - i, text);
            if (used > 0) {
                i += used;
                continue;
            }
        }
        const std::string& character = oemToUtf8_[bytes[i]];
        // Most bytes of most names are ASCII, one byte each.
        if (character.size() == 1) {
            text.push_back(character[0]);
        } else {
            text += character;
        }
        ++i;
    }
}

// Converts the shortest run from `bytes` that forms one character; returns its length, or 0
// when the lead byte starts no character within the run.
size_t OemCodePage::AppendMultiByte(const uint8_t* bytes, size_t count, std::string& text) const {
    for (size_t length = 2; length <= count && length <= MAX_CHARACTER_BYTES; ++length) {
        std::string converted;
        const int result = ConvertWhole(
            fromOem_.get(), std::string(reinterpret_cast<const char*>(bytes), length), converted);
        if (result == 0 && converted.find('\0') == std::string::npos) {
            text += converted;
            return length;
        }
        if (result != EINVAL) return 0;
    }
    return 0;
}

std::string OemCodePage::CodePointToOemBytes(uint32_t codePoint) const {
    if (codePoint > 0x10FFFF || IsSurrogate(codePoint)) return {};
    if (!valid_) {
        if (codePoint > 0 && codePoint < 0x80) return std::string(1, static_cast<char>(codePoint));
        return {};
    }
    std::string converted;
    if (ConvertWhole(toOem_.get(), CodePointToUtf8(codePoint), converted) != 0) return {};
    return converted;
}

int OemCodePage::CodePointToOem(uint32_t codePoint) const {
    int16_t* known = codePoint < oemOfLatin1_.size() ? &oemOfLatin1_[codePoint] : nullptr;
    if (known != nullptr && *known != NOT_LOOKED_UP) return *known;
    const std::string bytes = CodePointToOemBytes(codePoint);
    const int oem = bytes.size() == 1 ? static_cast<uint8_t>(bytes[0]) : -1;
    if (known != nullptr) *known = static_cast<int16_t>(oem);
    return oem;
}

std::string OemCodePage::CodePointToUtf8(uint32_t codePoint) {
    char bytes[UTF8_MAX_BYTES];
    return std::string(bytes, EncodeUtf8(codePoint, bytes));
}

size_t OemCodePage::EncodeUtf8(uint32_t codePoint, char* out) {
    if (codePoint > 0x10FFFF || IsSurrogate(codePoint)) {
        out[0] = '_';
        return 1;
    }
    if (codePoint < 0x80) {
        out[0] = static_cast<char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
        out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
        out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (codePoint >> 18));
    out[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 4;
}

namespace {

// Pairs of upper and lower case letters that sit next to each other, the upper one first.
bool IsLowerOfAdjacentPair(uint32_t codePoint, uint32_t first, uint32_t last, bool upperIsEven) {
    if (codePoint < first || codePoint > last) return false;
    return (codePoint % 2 == 0) != upperIsEven;
}

uint32_t LatinUpperCase(uint32_t c) {
    if (c >= 'a' && c <= 'z') return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c == 0xFF) return 0x178;  // ÿ -> Ÿ
    if (c == 0x131) return 'I';   // dotless i
    if (c == 0x17F) return 'S';   // long s
    if (IsLowerOfAdjacentPair(c, 0x100, 0x12F, true) ||
        IsLowerOfAdjacentPair(c, 0x132, 0x137, true) ||
        IsLowerOfAdjacentPair(c, 0x139, 0x148, false) ||
        IsLowerOfAdjacentPair(c, 0x14A, 0x177, true) ||
        IsLowerOfAdjacentPair(c, 0x179, 0x17E, false)) {
        return c - 1;
    }
    return c;
}

uint32_t GreekUpperCase(uint32_t c) {
    if (c == 0x3C2) return 0x3A3;  // final sigma
    if (c >= 0x3B1 && c <= 0x3CB) return c - 0x20;
    if (c == 0x3AC) return 0x386;
    if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
    if (c == 0x3CC) return 0x38C;
    if (c >= 0x3CD && c <= 0x3CE) return c - 0x3F;
    return c;
}

uint32_t CyrillicUpperCase(uint32_t c) {
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    if (IsLowerOfAdjacentPair(c, 0x460, 0x481, true) ||
        IsLowerOfAdjacentPair(c, 0x48A, 0x4BF, true) ||
        IsLowerOfAdjacentPair(c, 0x4D0, 0x52F, true)) {
        return c - 1;
    }
    return c;
}

// Base letters of U+00C0 to U+017F; '.' where there is none.
constexpr char BASE_LETTERS[] =
    "AAAAAAACEEEEIIIIDNOOOOO.OUUUUYTS"   // U+00C0
    "AAAAAAACEEEEIIIIDNOOOOO.OUUUUYTY"   // U+00E0
    "AAAAAACCCCCCCCDDDDEEEEEEEEEEGGGG"   // U+0100
    "GGGGHHHHIIIIIIIIIIIIJJKK.LLLLLLL"   // U+0120
    "LLLNNNNNN.NNOOOOOOOORRRRRRSSSSSS"   // U+0140
    "SSTTTTTTUUUUUUUUUUUUWWYYYZZZZZZS";  // U+0160
constexpr uint32_t BASE_LETTERS_FIRST = 0xC0;

}  // namespace

uint32_t UnicodeUpperCase(uint32_t codePoint) {
    if (codePoint < 0x370) return LatinUpperCase(codePoint);
    if (codePoint < 0x400) return GreekUpperCase(codePoint);
    return CyrillicUpperCase(codePoint);
}

char AsciiBaseLetter(uint32_t codePoint) {
    if (codePoint < BASE_LETTERS_FIRST ||
        codePoint >= BASE_LETTERS_FIRST + sizeof BASE_LETTERS - 1) {
        return 0;
    }
    const char letter = BASE_LETTERS[codePoint - BASE_LETTERS_FIRST];
    return letter == '.' ? 0 : letter;
}
