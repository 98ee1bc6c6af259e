#pragma once

#include <cstdint>
#include <string>

// Conversions between the OEM code page of short names (CP437 unless the user names another),
// UTF-8 (every display name) and UTF-16 (long-name slots), through iconv. Built once per
// document; the tables of the 256 OEM bytes are computed at construction.
class OemCodePage {
public:
    explicit OemCodePage(const std::string& name = "CP437");

    bool IsValid() const { return valid_; }
    const std::string& Name() const { return name_; }

    // One OEM byte as UTF-8 ("_" when the code page has no character for it).
    const std::string& OemByteToUtf8(uint8_t byte) const { return oemToUtf8_[byte]; }
    // A Unicode code point as one OEM byte, or -1 when the code page lacks it.
    int CodePointToOem(uint32_t codePoint) const;
    // A Unicode code point as UTF-8 ("_" for a surrogate or a value beyond U+10FFFF).
    static std::string CodePointToUtf8(uint32_t codePoint);

private:
    std::string name_;
    bool valid_ = false;
    std::string oemToUtf8_[256];
};
