#include "scan/ContentType.h"

#include <magic.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// One checkable type: the extensions that promise it, the MIME types (or MIME prefixes ending
// in '.' or '-') libmagic reports for it, its end mark (searched for in the file's tail, or
// its very last bytes when `markIsLast`), a start libmagic does not recognise on its own, and
// the signatures its format requires at the very start (none where the format allows other
// starts).
struct TypeInfo {
    const char* text;
    std::array<std::string_view, 12> extensions;
    std::array<std::string_view, 8> mimeTypes;
    std::string_view endMark;
    bool markIsLast = false;
    std::string_view otherStart;
    std::array<std::string_view, 4> signatures;
};

using namespace std::string_view_literals;

// Index 0 is CONTENT_TYPE_NONE.
const std::array<TypeInfo, 20> kTypes = {{
    {"", {}, {}, {}, false, {}, {}},
    {"a JPEG",
     {"jpg", "jpeg", "jpe", "jfif"},
     {"image/jpeg"},
     "\xFF\xD9"sv,
     false,
     {},
     {"\xFF\xD8"sv}},
    {"a PNG", {"png"}, {"image/png"}, "IEND"sv, false, {}, {"\x89PNG\r\n\x1A\n"sv}},
    {"a GIF", {"gif"}, {"image/gif"}, "\x3B"sv, true, {}, {"GIF87a"sv, "GIF89a"sv}},
    {"a PDF", {"pdf"}, {"application/pdf"}, "%%EOF"sv, false, {}, {}},
    {"a ZIP archive",
     {"zip", "docx", "xlsx", "pptx", "odt", "ods", "odp", "epub", "jar", "apk", "kmz"},
     {"application/zip", "application/vnd.openxmlformats-officedocument.",
      "application/vnd.oasis.opendocument.", "application/epub+zip", "application/java-archive",
      "application/vnd.android.package-archive", "application/x-zip"},
     "PK\x05\x06"sv,
     false,
     {},
     {"PK"sv}},
    {"an MP4 or QuickTime video",
     {"mp4", "m4v", "m4a", "mov", "3gp", "3g2"},
     {"video/mp4", "video/quicktime", "video/3gpp", "audio/mp4", "audio/x-m4a", "video/x-m4v",
      "video/3gpp2"},
     {},
     false,
     {},
     {}},
    {"a RIFF file",
     {"wav", "avi"},
     {"audio/x-wav", "audio/wav", "video/x-msvideo", "video/avi"},
     {},
     false,
     {},
     {"RIFF"sv, "RIFX"sv, "RF64"sv}},
    // An ID3 tag that libmagic cannot see past in the first bytes still begins an MP3.
    {"an MP3", {"mp3"}, {"audio/mpeg"}, {}, false, "ID3"sv, {}},
    {"a Matroska video",
     {"mkv", "webm", "mka"},
     {"video/x-matroska", "video/webm", "audio/x-matroska"},
     {},
     false,
     {},
     {"\x1A\x45\xDF\xA3"sv}},
    {"a BMP", {"bmp"}, {"image/bmp", "image/x-ms-bmp"}, {}, false, {}, {}},
    {"a TIFF",
     {"tif", "tiff", "cr2", "nef", "dng", "arw"},
     {"image/tiff", "image/x-canon-cr2", "image/x-nikon-nef"},
     {},
     false,
     {},
     {"II*\0"sv, "MM\0*"sv, "II+\0"sv, "MM\0+"sv}},
    {"a WebP", {"webp"}, {"image/webp"}, {}, false, {}, {"RIFF"sv}},
    {"a HEIF image",
     {"heic", "heif", "avif"},
     {"image/heic", "image/heif", "image/avif", "image/heic-sequence"},
     {},
     false,
     {},
     {}},
    {"an Office document",
     {"doc", "xls", "ppt", "msg"},
     {"application/x-ole-storage", "application/msword", "application/vnd.ms-",
      "application/CDFV2"},
     {},
     false,
     {},
     {}},
    {"a 7-Zip archive",
     {"7z"},
     {"application/x-7z-compressed"},
     {},
     false,
     {},
     {"7z\xBC\xAF\x27\x1C"sv}},
    {"a RAR archive",
     {"rar"},
     {"application/x-rar", "application/vnd.rar"},
     {},
     false,
     {},
     {"Rar!\x1A\x07"sv, "RE~^"sv}},
    {"a gzip archive",
     {"gz", "tgz"},
     {"application/gzip", "application/x-gzip"},
     {},
     false,
     {},
     {"\x1F\x8B"sv}},
    // A FLAC may begin with an ID3 tag: libmagic decides that one.
    {"a FLAC", {"flac"}, {"audio/flac", "audio/x-flac"}, {}, false, {}, {"fLaC"sv, "ID3"sv}},
    {"an Ogg file",
     {"ogg", "oga", "ogv", "opus"},
     {"audio/ogg", "video/ogg", "application/ogg"},
     {},
     false,
     {},
     {"OggS"sv}},
}};

bool IsPrefix(std::string_view pattern) {
    return !pattern.empty() && (pattern.back() == '.' || pattern.back() == '-');
}

bool MimeMatches(const TypeInfo& type, std::string_view mime) {
    return std::any_of(type.mimeTypes.begin(), type.mimeTypes.end(), [&](std::string_view m) {
        if (m.empty()) return false;
        return IsPrefix(m) ? mime.substr(0, m.size()) == m : mime == m;
    });
}

// libmagic's cookie, loaded once with the system's magic database. A cookie answers one
// question at a time, so its use is serialised.
class MagicCookie {
  public:
    MagicCookie() : cookie_(magic_open(MAGIC_MIME_TYPE)) {
        if (cookie_ != nullptr && magic_load(cookie_, nullptr) != 0) {
            magic_close(cookie_);
            cookie_ = nullptr;
        }
    }
    ~MagicCookie() {
        if (cookie_ != nullptr) magic_close(cookie_);
    }
    MagicCookie(const MagicCookie&) = delete;
    MagicCookie& operator=(const MagicCookie&) = delete;

    // libmagic takes milliseconds over bytes that match none of its patterns, and the same
    // first bytes are often asked about twice in a row (whether they begin as the name
    // promises, then what they are): the last answer is kept with its bytes.
    std::string MimeType(const uint8_t* bytes, size_t length) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (cookie_ == nullptr || length == 0) return {};
        if (haveLast_ && std::equal(bytes, bytes + length, lastBytes_.begin(), lastBytes_.end()))
            return lastMime_;
        const char* mime = magic_buffer(cookie_, bytes, length);
        lastBytes_.assign(bytes, bytes + length);
        lastMime_ = mime != nullptr ? std::string(mime) : std::string();
        haveLast_ = true;
        return lastMime_;
    }

  private:
    magic_t cookie_ = nullptr;
    std::mutex mutex_;
    bool haveLast_ = false;
    std::vector<uint8_t> lastBytes_;
    std::string lastMime_;
};

std::string MimeTypeOf(const uint8_t* bytes, size_t length) {
    static MagicCookie cookie;
    return cookie.MimeType(bytes, std::min(length, CONTENT_HEAD_BYTES));
}

// Every extension of the table with its type, sorted by extension: a name is looked up once
// or twice for every file found, so the table is searched by halves, not type by type.
using ExtensionType = std::pair<std::string_view, int>;

std::vector<ExtensionType> SortedExtensions() {
    std::vector<ExtensionType> sorted;
    for (size_t t = 1; t < kTypes.size(); ++t)
        for (std::string_view extension : kTypes[t].extensions)
            if (!extension.empty()) sorted.emplace_back(extension, static_cast<int>(t));
    // An extension listed twice belongs to the type listed first.
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const ExtensionType& a, const ExtensionType& b) { return a.first < b.first; });
    return sorted;
}

// Longer than any extension of the table.
constexpr size_t kLongestExtension = 8;

}  // namespace

int ContentTypeOfName(std::string_view name) {
    static const std::vector<ExtensionType> extensions = SortedExtensions();
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 >= name.size()) return CONTENT_TYPE_NONE;
    const std::string_view extension = name.substr(dot + 1);
    if (extension.size() > kLongestExtension) return CONTENT_TYPE_NONE;
    // Case is ignored for ASCII letters only, as the C locale's tolower does.
    std::array<char, kLongestExtension> lower{};
    std::transform(extension.begin(), extension.end(), lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    const std::string_view key(lower.data(), extension.size());
    const auto found = std::lower_bound(
        extensions.begin(), extensions.end(), key,
        [](const ExtensionType& entry, std::string_view text) { return entry.first < text; });
    return found != extensions.end() && found->first == key ? found->second : CONTENT_TYPE_NONE;
}

int ContentTypeOfBytes(const uint8_t* head, size_t length) {
    const std::string mime = MimeTypeOf(head, length);
    for (size_t t = 1; t < kTypes.size(); ++t)
        if (MimeMatches(kTypes[t], mime)) return static_cast<int>(t);
    return CONTENT_TYPE_NONE;
}

bool BeginsAs(int type, const uint8_t* head, size_t length) {
    if (type <= CONTENT_TYPE_NONE || static_cast<size_t>(type) >= kTypes.size()) return true;
    const TypeInfo& info = kTypes[static_cast<size_t>(type)];
    const std::string_view bytes(reinterpret_cast<const char*>(head), length);
    if (!info.otherStart.empty() && bytes.starts_with(info.otherStart)) return true;
    // Bytes without the signature their format requires are no file of the type, whatever
    // libmagic would make of them; and libmagic takes milliseconds over bytes that match none
    // of its patterns (the old contents of a card, asked about at every place a start may be).
    if (!info.signatures.front().empty() &&
        std::none_of(info.signatures.begin(), info.signatures.end(),
                     [&](std::string_view s) { return !s.empty() && bytes.starts_with(s); }))
        return false;
    return ContentTypeOfBytes(head, length) == type;
}

bool EndsAs(int type, const uint8_t* tail, size_t length) {
    if (type <= CONTENT_TYPE_NONE || static_cast<size_t>(type) >= kTypes.size()) return true;
    const TypeInfo& info = kTypes[static_cast<size_t>(type)];
    const std::string_view bytes(reinterpret_cast<const char*>(tail), length);
    if (info.endMark.empty()) return true;
    if (info.markIsLast) {
        return bytes.size() >= info.endMark.size() &&
               bytes.substr(bytes.size() - info.endMark.size()) == info.endMark;
    }
    return bytes.find(info.endMark) != std::string_view::npos;
}

std::string ContentTypeText(int type) {
    if (type <= CONTENT_TYPE_NONE || static_cast<size_t>(type) >= kTypes.size()) return "known";
    return kTypes[static_cast<size_t>(type)].text;
}
