/*
 * Guesses a file's format from the first bytes of a cluster, without reading anything itself. The
 * first byte picks the formats that can begin with it, and small checks then compare the rest of
 * the signature and some fixed header fields. A match only nominates the bytes: the format's walk
 * decides whether a file is there and where it ends.
 */
#include "carve/CarveSignatures.h"

#include "carve/FormatWalks.h"

#include <cstring>

namespace {

// The length is checked before the bytes are compared, so a short buffer gives false. strlen ends
// at the first zero byte, so a signature that holds one needs that byte tested separately.
bool Begins(const uint8_t* bytes, size_t length, const char* text, size_t at = 0) {
    const size_t n = std::strlen(text);
    return at + n <= length && std::memcmp(bytes + at, text, n) == 0;
}

// FF D8 and then the marker of a segment that opens a JPEG: APPn, a table or a frame.
bool IsJpegStart(const uint8_t* b, size_t length) {
    if (length < 4 || b[0] != 0xFF || b[1] != 0xD8 || b[2] != 0xFF) return false;
    const uint8_t m = b[3];
    return (m >= 0xE0 && m <= 0xEF) || m == 0xDB || m == 0xC4 || m == 0xC0 || m == 0xC2 ||
           m == 0xFE;
}

bool IsTiffStart(const uint8_t* b, size_t length) {
    return length >= 8 && ((b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0) ||
                           (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 42));
}

bool IsBmpStart(const uint8_t* b, size_t length) {
    if (length < 18 || b[0] != 'B' || b[1] != 'M') return false;
    // The size of the second header, little-endian at offset 14: 28 00 00 00 gives 40.
    const uint32_t header =
        uint32_t{b[14]} | uint32_t{b[15]} << 8 | uint32_t{b[16]} << 16 | uint32_t{b[17]} << 24;
    return b[6] == 0 && b[7] == 0 && b[8] == 0 && b[9] == 0 &&
           (header == 12 || header == 40 || header == 52 || header == 56 || header == 108 ||
            header == 124);
}

// An ID3v2 tag of version 2 to 4 with its size in seven-bit bytes.
bool IsId3Start(const uint8_t* b, size_t length) {
    // Begins vouches for three bytes only; the reads up to b[9] rely on the caller's minimum of
    // 16.
    return Begins(b, length, "ID3") && b[3] >= 2 && b[3] <= 4 && b[4] != 0xFF &&
           (b[5] & 0x0F) == 0 && ((b[6] | b[7] | b[8] | b[9]) & 0x80) == 0;
}

bool IsGzipStart(const uint8_t* b, size_t length) {
    return length >= 10 && b[0] == 0x1F && b[1] == 0x8B && b[2] == 8 && (b[3] & 0xE0) == 0;
}

}  // namespace

CarveFormat CarveFormatAt(const uint8_t* b, size_t length) {
    // Sixteen bytes cover the fixed indexes read below, up to b[15] for SQLite; the BMP check asks
    // for its own 18.
    if (length < 16) return CarveFormat::None;
    switch (b[0]) {
        case 0xFF:
            if (IsJpegStart(b, length)) return CarveFormat::Jpeg;
            // An untagged MP3 opens with a frame whose sync sets the top three bits of the second
            // byte; a JPEG's D8 does not.
            return Mp3FirstFrameNamesItsBytes(b, length) ? CarveFormat::Mp3 : CarveFormat::None;
        case 0x89:
            return Begins(b, length, "\x89PNG\r\n\x1a\n") ? CarveFormat::Png : CarveFormat::None;
        case 'G':
            return Begins(b, length, "GIF87a") || Begins(b, length, "GIF89a") ? CarveFormat::Gif
                                                                              : CarveFormat::None;
        case 'B':
            return IsBmpStart(b, length) ? CarveFormat::Bmp : CarveFormat::None;
        case 'M':
            return IsTiffStart(b, length) ? CarveFormat::Tiff : CarveFormat::None;
        case '%':
            return Begins(b, length, "%PDF-") ? CarveFormat::Pdf : CarveFormat::None;
        case 'P':
            return Begins(b, length, "PK\x03\x04") ? CarveFormat::Zip : CarveFormat::None;
        case 'R':
            if (Begins(b, length, "RIFF")) return CarveFormat::Riff;
            return Begins(b, length, "Rar!\x1A\x07") ? CarveFormat::Rar : CarveFormat::None;
        case 'I':
            if (IsId3Start(b, length)) return CarveFormat::Mp3;
            return IsTiffStart(b, length) ? CarveFormat::Tiff : CarveFormat::None;
        case 'f':
            // The top bit only marks the last metadata block, so it is masked off; the type left
            // must be 0, STREAMINFO, as WalkFlac also demands.
            return Begins(b, length, "fLaC") && (b[4] & 0x7F) == 0 ? CarveFormat::Flac
                                                                   : CarveFormat::None;
        case 0xD0:
            return Begins(b, length, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") ? CarveFormat::Ole2
                                                                         : CarveFormat::None;
        case 0x1F:
            return IsGzipStart(b, length) ? CarveFormat::Gzip : CarveFormat::None;
        case 'S':
            return Begins(b, length, "SQLite format 3") && b[15] == 0 ? CarveFormat::Sqlite
                                                                      : CarveFormat::None;
        case '7':
            return Begins(b, length, "7z\xBC\xAF\x27\x1C") ? CarveFormat::SevenZip
                                                           : CarveFormat::None;
        case 'O':
            // Bit 0x02 marks the first page of a stream, so a cluster that opens on a later page
            // is not taken for a start.
            return Begins(b, length, "OggS") && b[4] == 0 && (b[5] & 0x02) != 0 ? CarveFormat::Ogg
                                                                                : CarveFormat::None;
        case 0x1A:
            return Begins(b, length, "\x1A\x45\xDF\xA3") ? CarveFormat::Matroska
                                                         : CarveFormat::None;
        // ISO media come here because their big-endian box size starts with a zero byte. Two zero
        // bytes there limit the box to 65535 bytes.
        default:
            break;
    }
    // ISO media begin with the size of their "ftyp" box.
    if (Begins(b, length, "ftyp", 4) && b[0] == 0 && b[1] == 0) return CarveFormat::IsoMedia;
    return CarveFormat::None;
}
