#pragma once

#include <cstdint>
#include <string>

class CarveReader;

// The kinds of file whose start the carving knows by their first bytes. Each has its own
// structure walk, which tells where the file ends.
enum class CarveFormat : uint8_t {
    None,
    Jpeg,
    Png,
    Gif,
    Bmp,
    Tiff,  // and the raw formats built on it: DNG, CR2, NEF, ARW
    Pdf,
    Zip,       // and the Office and ODF formats built on it
    IsoMedia,  // MP4, MOV, 3GP, HEIC, CR3, M4A
    Riff,      // WAV, AVI, WebP
    Sqlite,
    SevenZip,
    Ogg,
    Matroska,  // MKV, WebM
    Mp3,
    Flac,
    Ole2,  // .doc, .xls, .ppt, .msg
    Rar,   // RAR 4 and 5
    Gzip,
};

enum class CarveStatus : uint8_t {
    NotAFile,  // the bytes only begin like one: nothing is carved
    Complete,  // the structure holds from the first byte to its own end
    Damaged,   // the structure breaks after `length` bytes that held
};

// What a structure walk found: where the file ends (or breaks), and the extension its content
// asks for ("jpg", "docx", "mov").
struct CarvedFile {
    CarveStatus status = CarveStatus::NotAFile;
    uint64_t length = 0;
    std::string extension;
};

inline CarvedFile NotAFile() {
    return {};
}

inline CarvedFile WholeFile(uint64_t length, std::string extension) {
    return {CarveStatus::Complete, length, std::move(extension)};
}

inline CarvedFile BrokenFile(uint64_t heldFor, std::string extension) {
    return {CarveStatus::Damaged, heldFor, std::move(extension)};
}

// A file whose structure names its size: complete when all of it can be taken, else damaged
// where its bytes run out (nothing when not even `header` bytes are left).
CarvedFile SizedFile(CarveReader& r, uint64_t size, uint64_t header, std::string extension);

// Whether a format's walk reads the whole file to find its end (a JPEG's scans, the search for
// a PDF's or a ZIP's closing record), where the others read headers and skip the rest.
bool WalkReadsWholeFile(CarveFormat format);

// The name of a format as a reason shows it: "JPEG", "ZIP".
const char* CarveFormatName(CarveFormat format);
