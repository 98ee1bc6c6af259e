#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "carve/DocumentTitle.h"
#include "carve/MetadataText.h"

// The trailer lies at the end of a PDF (an incremental update's trailer repeats /Info), or,
// in a linearized file, at its start too. The Info object is found by its "N G obj"; the last
// definition wins, as an update redefines objects.

namespace {

constexpr uint64_t kTrailerSearchBytes = 64 * 1024;
constexpr size_t kObjectBytes = 16 * 1024;

// The bytes [at, at + up to `length`), fewer where the file ends first.
std::string_view Text(CarveReader& r, uint64_t at, uint64_t end, size_t length) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(length, end - std::min(at, end)));
    const uint8_t* p = nullptr;
    while (n > 0 && (p = r.At(at, n)) == nullptr) n /= 2;
    return p == nullptr ? std::string_view{}
                        : std::string_view(reinterpret_cast<const char*>(p), n);
}

// The last place in [from, limit) where `pattern` begins.
bool FindLast(CarveReader& r, uint64_t from, uint64_t limit, std::string_view pattern,
              uint64_t& found) {
    bool any = false;
    const auto* p = reinterpret_cast<const uint8_t*>(pattern.data());
    for (uint64_t at = 0; from < limit && r.Find(from, limit, p, pattern.size(), at);
         from = at + 1) {
        found = at;
        any = true;
    }
    return any;
}

// "N G R" at the start of `s` (after white space), as "N G obj".
std::string ObjectHeader(std::string_view s) {
    size_t i = 0;
    std::string numbers[2];
    for (std::string& number : numbers) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) number += s[i++];
        if (number.empty()) return {};
    }
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i >= s.size() || s[i] != 'R') return {};
    return numbers[0] + " " + numbers[1] + " obj";
}

// The header of the object the last trailer names as /Info.
std::string InfoObject(CarveReader& r, uint64_t length) {
    uint64_t at = 0;
    const uint64_t tail = length > kTrailerSearchBytes ? length - kTrailerSearchBytes : 0;
    if (!FindLast(r, tail, length, "/Info", at) &&
        !FindLast(r, 0, std::min(length, kTrailerSearchBytes), "/Info", at))
        return {};
    return ObjectHeader(Text(r, at + 5, length, 40));
}

// The last place before `limit` where the object `header` ("12 0 obj") is defined, not as
// the end of another's ("112 0 obj").
bool FindObject(CarveReader& r, uint64_t limit, const std::string& header, uint64_t& at) {
    while (FindLast(r, 0, limit, header, at)) {
        if (at == 0) return true;
        const std::string_view before = Text(r, at - 1, limit, 1);
        if (before.empty()) return false;
        if (!std::isdigit(static_cast<unsigned char>(before[0]))) return true;
        limit = at;
    }
    return false;
}

// The /Title of the object that begins with `header`, at its last definition; false where no
// such object is written out.
bool InfoTitle(CarveReader& r, uint64_t length, const std::string& header, std::string& title) {
    uint64_t at = 0;
    if (header.empty() || !FindObject(r, length, header, at)) return false;
    std::string_view object = Text(r, at, length, kObjectBytes);
    object = object.substr(0, object.find("endobj"));
    for (size_t k = object.find("/Title"); k != std::string_view::npos;
         k = object.find("/Title", k + 1)) {
        const size_t after = k + 6;
        if (after < object.size() && std::isalnum(static_cast<unsigned char>(object[after])))
            continue;  // another key that begins so
        title = PdfStringText(object.substr(after));
        break;
    }
    return true;
}

std::string XmpTitle(CarveReader& r, uint64_t length) {
    static constexpr uint8_t kTitle[] = {'<', 'd', 'c', ':', 't', 'i', 't', 'l', 'e'};
    uint64_t at = 0;
    if (!r.Find(0, length, kTitle, sizeof kTitle, at)) return {};
    return XmlElementText(Text(r, at, length, 4096), "dc:title");
}

}  // namespace

std::string PdfTitle(CarveReader& r, uint64_t length) {
    // Writers fill the XMP's title where the document has none (Ghostscript: "Untitled"):
    // it counts only where the Info dictionary cannot be read.
    std::string title;
    if (!InfoTitle(r, length, InfoObject(r, length), title)) title = XmpTitle(r, length);
    return title;
}
