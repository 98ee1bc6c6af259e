#include <cstring>
#include <string>

#include "carve/FormatWalks.h"

// MP4, MOV, 3GP, HEIC and the like are a run of top-level boxes, each with its size: "ftyp"
// first, then "moov" and "mdat" in either order, and boxes such as "free" or "meta". The file
// ends where the bytes after a box are no top-level box; it is whole when it holds what its
// kind needs (a movie's "moov" and "mdat", an image's "meta").

namespace {

bool IsTopLevelBox(const uint8_t* type) {
    static constexpr const char* kTypes[] = {"moov", "mdat", "free", "skip", "wide", "uuid",
                                             "meta", "moof", "mfra", "pdin", "sidx", "styp",
                                             "pnot", "PICT", "jumb", "prft", "emsg", "ssix"};
    for (const char* t : kTypes)
        if (std::memcmp(type, t, 4) == 0) return true;
    return false;
}

std::string BrandExtension(const uint8_t* brand) {
    const std::string b(reinterpret_cast<const char*>(brand), 4);
    if (b == "qt  ") return "mov";
    if (b.rfind("3gp", 0) == 0 || b.rfind("3gg", 0) == 0) return "3gp";
    if (b.rfind("3g2", 0) == 0) return "3g2";
    if (b == "heic" || b == "heix" || b == "hevc" || b == "heim" || b == "heis" || b == "mif1" ||
        b == "msf1")
        return "heic";
    if (b == "avif" || b == "avis") return "avif";
    if (b == "crx ") return "cr3";
    if (b == "M4A " || b == "M4B ") return "m4a";
    return "mp4";
}

bool IsStillImage(const std::string& extension) {
    return extension == "heic" || extension == "avif";
}

}  // namespace

CarvedFile WalkIsoMedia(CarveReader& r) {
    uint32_t ftypSize = 0;
    const uint8_t* brand = r.At(8, 4);
    if (!r.Be32(0, ftypSize) || brand == nullptr || ftypSize < 16 || ftypSize > 4096)
        return NotAFile();
    const std::string extension = BrandExtension(brand);
    bool moov = false, mdat = false, meta = false;
    uint64_t at = ftypSize;
    for (;;) {
        uint32_t size32 = 0;
        const uint8_t* type = r.At(at + 4, 4);
        uint64_t size = 0;
        bool held = r.Be32(at, size32) && type != nullptr && IsTopLevelBox(type);
        if (held) {
            size = size32;
            if (size32 == 1) held = r.Be64(at + 8, size) && size >= 16;
            held = held && size >= 8;
        }
        if (held && r.Reachable(at + size) != at + size) held = false;
        if (!held) {
            const bool whole = IsStillImage(extension) ? meta : moov && mdat;
            if (whole) return WholeFile(at, extension);
            // A type box and nothing that held after it is no file.
            return at > ftypSize ? BrokenFile(at, extension) : NotAFile();
        }
        moov = moov || std::memcmp(type, "moov", 4) == 0;
        mdat = mdat || std::memcmp(type, "mdat", 4) == 0;
        meta = meta || std::memcmp(type, "meta", 4) == 0;
        at += size;
    }
}
