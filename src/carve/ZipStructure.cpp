#include <cstring>
#include <string>

#include "carve/FormatWalks.h"

// A ZIP archive ends with its end of central directory record, which says where the central
// directory begins and how long it is: a record whose directory ends right where it stands
// closes the archive that began at the carved file's first byte. The extension comes from
// the names the directory holds (Office documents) or from an ODF or EPUB's "mimetype".

namespace {

constexpr uint64_t kMaxZipBytes = 4ull << 30;  // ZIP64 aside, an archive's offsets stop here
constexpr uint32_t kEndRecordBytes = 22;
constexpr uint32_t kZip64Marker = 0xFFFFFFFF;

bool ClosesArchive(CarveReader& r, uint64_t at, uint64_t& end) {
    uint16_t disk = 0, cdDisk = 0, comment = 0;
    uint32_t cdSize = 0, cdOffset = 0;
    if (!r.Le16(at + 4, disk) || !r.Le16(at + 6, cdDisk) || !r.Le32(at + 12, cdSize) ||
        !r.Le32(at + 16, cdOffset) || !r.Le16(at + 20, comment))
        return false;
    if (disk != 0 || cdDisk != 0) return false;
    const bool zip64 = cdOffset == kZip64Marker || cdSize == kZip64Marker;
    if (zip64) {
        uint32_t locator = 0;
        if (at < 20 || !r.Le32(at - 20, locator) || locator != 0x07064B50) return false;
    } else if (uint64_t{cdOffset} + cdSize != at) {
        return false;
    }
    end = at + kEndRecordBytes + comment;
    return true;
}

std::string MimetypeExtension(CarveReader& r) {
    uint16_t nameLength = 0, extra = 0;
    if (!r.Le16(26, nameLength) || !r.Le16(28, extra) || nameLength != 8) return {};
    const uint8_t* p = r.At(30, 8 + extra + 64u);
    if (p == nullptr || std::memcmp(p, "mimetype", 8) != 0) return {};
    const std::string type(reinterpret_cast<const char*>(p + 8 + extra), 64);
    if (type.rfind("application/epub+zip", 0) == 0) return "epub";
    const std::string odf = "application/vnd.oasis.opendocument.";
    if (type.rfind(odf + "text", 0) == 0) return "odt";
    if (type.rfind(odf + "spreadsheet", 0) == 0) return "ods";
    if (type.rfind(odf + "presentation", 0) == 0) return "odp";
    if (type.rfind(odf + "graphics", 0) == 0) return "odg";
    return {};
}

// The extension the central directory's names point to.
std::string DirectoryExtension(CarveReader& r, uint64_t eocd) {
    uint32_t cdOffset = 0;
    uint16_t entries = 0;
    if (!r.Le32(eocd + 16, cdOffset) || !r.Le16(eocd + 10, entries)) return "zip";
    uint64_t at = cdOffset;
    for (uint16_t i = 0; i < entries && i < 4096; ++i) {
        uint32_t signature = 0;
        uint16_t name = 0, extra = 0, comment = 0;
        if (!r.Le32(at, signature) || signature != 0x02014B50 || !r.Le16(at + 28, name) ||
            !r.Le16(at + 30, extra) || !r.Le16(at + 32, comment))
            break;
        const uint8_t* p = r.At(at + 46, name);
        if (p == nullptr) break;
        const std::string text(reinterpret_cast<const char*>(p), name);
        if (text.rfind("word/", 0) == 0) return "docx";
        if (text.rfind("xl/", 0) == 0) return "xlsx";
        if (text.rfind("ppt/", 0) == 0) return "pptx";
        if (text == "AndroidManifest.xml") return "apk";
        if (text == "META-INF/MANIFEST.MF") return "jar";
        at += 46 + uint64_t{name} + extra + comment;
    }
    return "zip";
}

}  // namespace

CarvedFile WalkZip(CarveReader& r) {
    static constexpr uint8_t kEnd[] = {'P', 'K', 5, 6};
    uint16_t nameLength = 0;
    if (!r.Le16(26, nameLength) || nameLength == 0) return NotAFile();
    for (uint64_t from = 30;;) {
        uint64_t found = 0, end = 0;
        if (!r.Find(from, kMaxZipBytes, kEnd, sizeof kEnd, found)) return NotAFile();
        if (ClosesArchive(r, found, end)) {
            std::string extension = MimetypeExtension(r);
            if (extension.empty()) extension = DirectoryExtension(r, found);
            return SizedFile(r, end, found, extension);
        }
        from = found + 1;
    }
}
