#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Conversions between the OEM code page of short names (CP437 unless the user names another),
// UTF-8 (every display name) and UTF-16 (long-name slots), through iconv. Built once per
// document; the tables of the 256 OEM bytes are computed at construction. Copies share the
// iconv descriptors; all use is from one thread.
class OemCodePage {
  public:
    explicit OemCodePage(const std::string& name = "CP437");

    bool IsValid() const { return valid_; }
    const std::string& Name() const { return name_; }

    // One OEM byte as UTF-8 ("_" when the code page has no character for it).
    const std::string& OemByteToUtf8(uint8_t byte) const { return oemToUtf8_[byte]; }
    // A run of OEM bytes, such as one field of a short name, as UTF-8. A double-byte code page
    // needs the whole run, since a lead byte only means something together with its trail
    // byte; a byte that fits no character becomes "_".
    std::string OemBytesToUtf8(const uint8_t* bytes, size_t count) const;
    // The same appended to `text`.
    void AppendOemBytesAsUtf8(const uint8_t* bytes, size_t count, std::string& text) const;
    // A Unicode code point as one OEM byte, or -1 when the code page lacks it.
    int CodePointToOem(uint32_t codePoint) const;
    // A Unicode code point in the OEM code page: one byte, or two for a double-byte character;
    // empty when the code page lacks it.
    std::string CodePointToOemBytes(uint32_t codePoint) const;
    // A Unicode code point as UTF-8 ("_" for a surrogate or a value beyond U+10FFFF).
    static std::string CodePointToUtf8(uint32_t codePoint);
    // The same written to `out`, which has room for UTF8_MAX_BYTES; returns how many it wrote.
    static size_t EncodeUtf8(uint32_t codePoint, char* out);
    static constexpr size_t UTF8_MAX_BYTES = 4;

  private:
    void BuildByteTable();
    size_t AppendMultiByte(const uint8_t* bytes, size_t count, std::string& text) const;

    std::string name_;
    bool valid_ = false;
    std::string oemToUtf8_[256];
    std::bitset<256> leadBytes_;  // bytes that start a multi-byte character
    // CodePointToOem of U+0000 to U+00FF, asked once per deleted entry: filled on first use,
    // NOT_LOOKED_UP until then.
    static constexpr int16_t NOT_LOOKED_UP = -2;
    mutable std::array<int16_t, 256> oemOfLatin1_;
    std::shared_ptr<void> fromOem_;  // iconv descriptor OEM -> UTF-8
    std::shared_ptr<void> toOem_;    // iconv descriptor UTF-8 -> OEM
};

// The upper case of a letter of Latin-1, Latin Extended-A, Greek or Cyrillic; any other code
// point comes back unchanged. Independent of the process locale, unlike towupper.
uint32_t UnicodeUpperCase(uint32_t codePoint);

// The plain ASCII capital that FAT drivers store for an accented Latin letter when the OEM
// code page lacks the letter ('Ł' becomes 'L'), or 0 when there is none.
char AsciiBaseLetter(uint32_t codePoint);
