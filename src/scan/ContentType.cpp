#include "scan/ContentType.h"

#include <magic.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::string_view_literals;

// The start a format requires, told from the bytes alone in a few comparisons: bytes without
// it are no file of the type, whatever libmagic would make of them, and libmagic, which takes
// milliseconds over bytes that match none of its patterns (the old contents of a card), is
// never asked about them.
using StartTest = bool (*)(std::string_view head);

template <size_t N>
bool StartsWithAny(std::string_view head, const std::array<std::string_view, N>& starts) {
    return std::any_of(starts.begin(), starts.end(),
                       [&](std::string_view s) { return head.starts_with(s); });
}

constexpr std::array<std::string_view, 8> kIsoMediaBoxes = {"ftyp"sv, "moov"sv, "mdat"sv, "free"sv,
                                                            "wide"sv, "skip"sv, "pnot"sv, "uuid"sv};

// The box types an ISO media file (MP4, QuickTime, HEIF) begins with, after its 4-byte size.
bool BoxAtStart(std::string_view head, std::string_view type) {
    return head.size() >= 8 && head.substr(4, 4) == type;
}

bool StartsAsJpeg(std::string_view h) {
    return h.starts_with("\xFF\xD8"sv);
}
bool StartsAsPng(std::string_view h) {
    return h.starts_with("\x89PNG\r\n\x1A\n"sv);
}
bool StartsAsGif(std::string_view h) {
    return StartsWithAny<2>(h, {"GIF87a"sv, "GIF89a"sv});
}
// A PDF's header may follow other bytes, within its first KiB.
bool StartsAsPdf(std::string_view h) {
    return h.substr(0, 1024).find("%PDF-"sv) != h.npos;
}
bool StartsAsZip(std::string_view h) {
    return h.starts_with("PK"sv);
}
bool StartsAsIsoMedia(std::string_view h) {
    return std::any_of(kIsoMediaBoxes.begin(), kIsoMediaBoxes.end(),
                       [&](std::string_view box) { return BoxAtStart(h, box); });
}
bool StartsAsRiff(std::string_view h) {
    return StartsWithAny<3>(h, {"RIFF"sv, "RIFX"sv, "RF64"sv});
}
// An ID3 tag, or an MPEG audio frame's sync: eleven bits set.
bool StartsAsMp3(std::string_view h) {
    return h.starts_with("ID3"sv) || (h.size() >= 2 && static_cast<uint8_t>(h[0]) == 0xFF &&
                                      (static_cast<uint8_t>(h[1]) & 0xE0) == 0xE0);
}
bool StartsAsMatroska(std::string_view h) {
    return h.starts_with("\x1A\x45\xDF\xA3"sv);
}
bool StartsAsBmp(std::string_view h) {
    return h.starts_with("BM"sv);
}
bool StartsAsTiff(std::string_view h) {
    return StartsWithAny<4>(h, {"II*\0"sv, "MM\0*"sv, "II+\0"sv, "MM\0+"sv});
}
bool StartsAsWebp(std::string_view h) {
    return h.starts_with("RIFF"sv) && h.substr(8, 4) == "WEBP";
}
bool StartsAsHeif(std::string_view h) {
    return BoxAtStart(h, "ftyp"sv);
}
// An OLE2 compound file: Word, Excel and PowerPoint before 2007, Outlook messages.
bool StartsAsOle2(std::string_view h) {
    return h.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv);
}
bool StartsAs7z(std::string_view h) {
    return h.starts_with("7z\xBC\xAF\x27\x1C"sv);
}
bool StartsAsRar(std::string_view h) {
    return StartsWithAny<2>(h, {"Rar!\x1A\x07"sv, "RE~^"sv});
}
bool StartsAsGzip(std::string_view h) {
    return h.starts_with("\x1F\x8B"sv);
}
// A FLAC may begin with an ID3 tag: libmagic decides that one.
bool StartsAsFlac(std::string_view h) {
    return StartsWithAny<2>(h, {"fLaC"sv, "ID3"sv});
}
bool StartsAsOgg(std::string_view h) {
    return h.starts_with("OggS"sv);
}

// One checkable type: the extensions that promise it, the MIME types (or MIME prefixes ending
// in '.' or '-') libmagic reports for it, its end mark (searched for in the file's tail, or
// its very last bytes when `markIsLast`), the start its format requires, and a start that is
// enough on its own, which libmagic does not recognise.
struct TypeInfo {
    const char* text;
    std::array<std::string_view, 12> extensions;
    std::array<std::string_view, 8> mimeTypes;
    std::string_view endMark;
    bool markIsLast = false;
    StartTest startsAs = nullptr;
    std::string_view enoughStart;
};

// Index 0 is CONTENT_TYPE_NONE.
const std::array<TypeInfo, 20> kTypes = {{
    {"", {}, {}, {}, false, nullptr, {}},
    {"a JPEG",
     {"jpg", "jpeg", "jpe", "jfif"},
     {"image/jpeg"},
     "\xFF\xD9"sv,
     false,
     StartsAsJpeg,
     {}},
    {"a PNG", {"png"}, {"image/png"}, "IEND"sv, false, StartsAsPng, {}},
    {"a GIF", {"gif"}, {"image/gif"}, "\x3B"sv, true, StartsAsGif, {}},
    {"a PDF", {"pdf"}, {"application/pdf"}, "%%EOF"sv, false, StartsAsPdf, {}},
    {"a ZIP archive",
     {"zip", "docx", "xlsx", "pptx", "odt", "ods", "odp", "epub", "jar", "apk", "kmz"},
     {"application/zip", "application/vnd.openxmlformats-officedocument.",
      "application/vnd.oasis.opendocument.", "application/epub+zip", "application/java-archive",
      "application/vnd.android.package-archive", "application/x-zip"},
     "PK\x05\x06"sv,
     false,
     StartsAsZip,
     {}},
    {"an MP4 or QuickTime video",
     {"mp4", "m4v", "m4a", "mov", "3gp", "3g2"},
     {"video/mp4", "video/quicktime", "video/3gpp", "audio/mp4", "audio/x-m4a", "video/x-m4v",
      "video/3gpp2"},
     {},
     false,
     StartsAsIsoMedia,
     {}},
    {"a RIFF file",
     {"wav", "avi"},
     {"audio/x-wav", "audio/wav", "video/x-msvideo", "video/avi"},
     {},
     false,
     StartsAsRiff,
     {}},
    // An ID3 tag that libmagic cannot see past in the first bytes still begins an MP3.
    {"an MP3", {"mp3"}, {"audio/mpeg"}, {}, false, StartsAsMp3, "ID3"sv},
    {"a Matroska video",
     {"mkv", "webm", "mka"},
     {"video/x-matroska", "video/webm", "audio/x-matroska"},
     {},
     false,
     StartsAsMatroska,
     {}},
    {"a BMP", {"bmp"}, {"image/bmp", "image/x-ms-bmp"}, {}, false, StartsAsBmp, {}},
    {"a TIFF",
     {"tif", "tiff", "cr2", "nef", "dng", "arw"},
     {"image/tiff", "image/x-canon-cr2", "image/x-nikon-nef"},
     {},
     false,
     StartsAsTiff,
     {}},
    {"a WebP", {"webp"}, {"image/webp"}, {}, false, StartsAsWebp, {}},
    {"a HEIF image",
     {"heic", "heif", "avif"},
     {"image/heic", "image/heif", "image/avif", "image/heic-sequence"},
     {},
     false,
     StartsAsHeif,
     {}},
    {"an Office document",
     {"doc", "xls", "ppt", "msg"},
     {"application/x-ole-storage", "application/msword", "application/vnd.ms-",
      "application/CDFV2"},
     {},
     false,
     StartsAsOle2,
     {}},
    {"a 7-Zip archive", {"7z"}, {"application/x-7z-compressed"}, {}, false, StartsAs7z, {}},
    {"a RAR archive",
     {"rar"},
     {"application/x-rar", "application/vnd.rar"},
     {},
     false,
     StartsAsRar,
     {}},
    {"a gzip archive",
     {"gz", "tgz"},
     {"application/gzip", "application/x-gzip"},
     {},
     false,
     StartsAsGzip,
     {}},
    {"a FLAC", {"flac"}, {"audio/flac", "audio/x-flac"}, {}, false, StartsAsFlac, {}},
    {"an Ogg file",
     {"ogg", "oga", "ogv", "opus"},
     {"audio/ogg", "video/ogg", "application/ogg"},
     {},
     false,
     StartsAsOgg,
     {}},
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

// Every type of the table is binary: libmagic's checks for text (its encodings, CSV, JSON,
// tokens) can only answer a type none of them matches, and they read the whole head byte by
// byte, so they are left out; so are ELF details and OS/2 application types.
constexpr int kBinaryChecksOnly = MAGIC_NO_CHECK_TEXT | MAGIC_NO_CHECK_ENCODING |
                                  MAGIC_NO_CHECK_CSV | MAGIC_NO_CHECK_JSON | MAGIC_NO_CHECK_TOKENS |
                                  MAGIC_NO_CHECK_ELF | MAGIC_NO_CHECK_APPTYPE;

// libmagic's cookie, loaded once with the system's magic database. A cookie answers one
// question at a time, so its use is serialised.
class MagicCookie {
  public:
    MagicCookie() : cookie_(magic_open(MAGIC_MIME_TYPE | kBinaryChecksOnly)) {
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

    std::string MimeType(const uint8_t* bytes, size_t length) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (cookie_ == nullptr || length == 0) return {};
        ++queries_;
        const char* mime = magic_buffer(cookie_, bytes, length);
        return mime != nullptr ? std::string(mime) : std::string();
    }

    uint64_t Queries() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return queries_;
    }

  private:
    magic_t cookie_ = nullptr;
    std::mutex mutex_;
    uint64_t queries_ = 0;
};

MagicCookie& Magic() {
    static MagicCookie cookie;
    return cookie;
}

const TypeInfo* InfoOf(int type) {
    if (type <= CONTENT_TYPE_NONE || static_cast<size_t>(type) >= kTypes.size()) return nullptr;
    return &kTypes[static_cast<size_t>(type)];
}

std::string_view HeadView(const uint8_t* head, size_t length) {
    return {reinterpret_cast<const char*>(head), std::min(length, CONTENT_HEAD_BYTES)};
}

bool StartsAs(const TypeInfo& info, std::string_view head) {
    return info.startsAs != nullptr && info.startsAs(head);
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

HeadType TypeOfHead(int promised, const uint8_t* head, size_t length) {
    const std::string_view bytes = HeadView(head, length);
    const TypeInfo* info = InfoOf(promised);
    if (info != nullptr && !info->enoughStart.empty() && bytes.starts_with(info->enoughStart))
        return {true, promised};
    auto startsAs = [&](const TypeInfo& type) { return StartsAs(type, bytes); };
    if (std::none_of(kTypes.begin(), kTypes.end(), startsAs)) return {info == nullptr, 0};
    const std::string mime = Magic().MimeType(head, bytes.size());
    int found = CONTENT_TYPE_NONE;
    for (size_t t = 1; t < kTypes.size() && found == CONTENT_TYPE_NONE; ++t)
        if (startsAs(kTypes[t]) && MimeMatches(kTypes[t], mime)) found = static_cast<int>(t);
    return {info == nullptr || found == promised, found};
}

int ContentTypeOfBytes(const uint8_t* head, size_t length) {
    return TypeOfHead(CONTENT_TYPE_NONE, head, length).found;
}

bool BeginsAs(int type, const uint8_t* head, size_t length) {
    const TypeInfo* info = InfoOf(type);
    if (info == nullptr) return true;
    if (!StartsAs(*info, HeadView(head, length))) return false;
    return TypeOfHead(type, head, length).beginsAsPromised;
}

uint64_t ContentTypeQueries() {
    return Magic().Queries();
}

bool EndsAs(int type, const uint8_t* tail, size_t length) {
    const TypeInfo* found = InfoOf(type);
    if (found == nullptr) return true;
    const TypeInfo& info = *found;
    const std::string_view bytes(reinterpret_cast<const char*>(tail), length);
    if (info.endMark.empty()) return true;
    if (info.markIsLast) {
        return bytes.size() >= info.endMark.size() &&
               bytes.substr(bytes.size() - info.endMark.size()) == info.endMark;
    }
    return bytes.find(info.endMark) != std::string_view::npos;
}

bool HasEndMark(int type) {
    const TypeInfo* info = InfoOf(type);
    return info != nullptr && !info->endMark.empty();
}

std::string ContentTypeText(int type) {
    const TypeInfo* info = InfoOf(type);
    return info != nullptr ? info->text : "known";
}
