#include <cctype>
#include <cstring>

#include "carve/FormatWalks.h"

// A PDF ends at "%%EOF". An incremental update (or a linearized file's first part) writes more
// objects and another "%%EOF" after it, so the walk goes on where the bytes after one begin an
// object or a cross-reference table, and stops where they do not.

namespace {

// How far a PDF's end is looked for: larger documents are rare on cards, and a damaged one
// must not have the rest of the free space read for it.
constexpr uint64_t kMaxPdfBytes = 1ull << 30;

// Past the end-of-line that closes the file's last line, as writers put one there.
uint64_t PastEndOfLine(CarveReader& r, uint64_t at) {
    uint8_t c = 0;
    if (r.U8(at, c) && c == '\r') ++at;
    if (r.U8(at, c) && c == '\n') ++at;
    return at;
}

// Whether the bytes from `at` on begin another part of the file: "xref", or "N G obj".
bool UpdateFollows(CarveReader& r, uint64_t at) {
    char text[40] = {};
    size_t n = sizeof text - 1;
    const uint8_t* p = nullptr;
    while (n > 4 && (p = r.At(at, n)) == nullptr) n /= 2;
    if (p == nullptr) return false;
    std::memcpy(text, p, n);
    const char* s = text;
    while (*s == ' ' || *s == '\r' || *s == '\n' || *s == '\t' || *s == '\f') ++s;
    if (std::strncmp(s, "xref", 4) == 0) return true;
    auto digits = [&s] {
        const char* from = s;
        while (std::isdigit(static_cast<unsigned char>(*s))) ++s;
        return s != from;
    };
    return digits() && *s++ == ' ' && digits() && *s++ == ' ' && std::strncmp(s, "obj", 3) == 0;
}

}  // namespace

CarvedFile WalkPdf(CarveReader& r) {
    static constexpr uint8_t kEof[] = {'%', '%', 'E', 'O', 'F'};
    uint64_t end = 0;
    for (uint64_t from = 5;;) {
        uint64_t found = 0;
        if (!r.Find(from, kMaxPdfBytes, kEof, sizeof kEof, found))
            return end == 0 ? NotAFile() : WholeFile(end, "pdf");
        end = PastEndOfLine(r, found + sizeof kEof);
        if (!UpdateFollows(r, end)) return WholeFile(end, "pdf");
        from = end;
    }
}
