#include <zlib.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "carve/DocumentTitle.h"
#include "carve/MetadataText.h"

// The archive's end record (the last 22 bytes, or more with a comment) leads to the central
// directory, its entry for the metadata member to that member's local header and data. Only
// that member is inflated, and only its first kTextBytes: the title comes first in both
// formats' metadata.

namespace {

constexpr uint32_t kEndRecordBytes = 22;
constexpr uint64_t kLongestComment = 0xFFFF;
constexpr size_t kTextBytes = 64 * 1024;
constexpr uint32_t kMaxPackedBytes = 256 * 1024;  // of the part read to inflate kTextBytes

struct Member {
    uint16_t method = 0;
    uint32_t packed = 0;
    uint64_t data = 0;  // where its bytes begin
};

std::string MetadataMember(const std::string& extension) {
    if (extension == "docx" || extension == "xlsx" || extension == "pptx")
        return "docProps/core.xml";
    if (extension == "odt" || extension == "ods" || extension == "odp" || extension == "odg")
        return "meta.xml";
    return {};
}

// The end record that closes the archive at `length`.
bool EndRecord(CarveReader& r, uint64_t length, uint64_t& at) {
    static constexpr uint8_t kEnd[] = {'P', 'K', 5, 6};
    if (length < kEndRecordBytes) return false;
    uint64_t from =
        length > kEndRecordBytes + kLongestComment ? length - kEndRecordBytes - kLongestComment : 0;
    for (uint64_t found = 0; r.Find(from, length, kEnd, sizeof kEnd, found); from = found + 1) {
        uint16_t comment = 0;
        if (r.Le16(found + 20, comment) && found + kEndRecordBytes + comment == length) {
            at = found;
            return true;
        }
    }
    return false;
}

bool FindMember(CarveReader& r, uint64_t eocd, const std::string& name, Member& member) {
    uint32_t directory = 0;
    uint16_t entries = 0;
    if (!r.Le32(eocd + 16, directory) || !r.Le16(eocd + 10, entries)) return false;
    uint64_t at = directory;
    for (uint16_t i = 0; i < entries; ++i) {
        uint32_t signature = 0, packed = 0, local = 0;
        uint16_t method = 0, nameLength = 0, extra = 0, comment = 0;
        if (!r.Le32(at, signature) || signature != 0x02014B50 || !r.Le16(at + 10, method) ||
            !r.Le32(at + 20, packed) || !r.Le16(at + 28, nameLength) || !r.Le16(at + 30, extra) ||
            !r.Le16(at + 32, comment) || !r.Le32(at + 42, local))
            return false;
        const uint8_t* p = r.At(at + 46, nameLength);
        if (p == nullptr) return false;
        if (std::string_view(reinterpret_cast<const char*>(p), nameLength) == name) {
            uint16_t localName = 0, localExtra = 0;
            if (!r.Le32(local, signature) || signature != 0x04034B50 ||
                !r.Le16(local + 26, localName) || !r.Le16(local + 28, localExtra))
                return false;
            member = {method, packed, uint64_t{local} + 30 + localName + localExtra};
            return true;
        }
        at += 46 + uint64_t{nameLength} + extra + comment;
    }
    return false;
}

// The member's first kTextBytes of text: stored, or deflated (raw deflate, as ZIP holds it).
std::string MemberText(CarveReader& r, const Member& member) {
    const uint32_t packed = std::min(member.packed, kMaxPackedBytes);
    const uint8_t* p = r.At(member.data, packed);
    if (p == nullptr) return {};
    if (member.method == 0)
        return std::string(reinterpret_cast<const char*>(p), std::min<size_t>(packed, kTextBytes));
    if (member.method != 8) return {};
    std::vector<uint8_t> text(kTextBytes);
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return {};
    z.next_in = const_cast<Bytef*>(p);
    z.avail_in = packed;
    z.next_out = text.data();
    z.avail_out = static_cast<uInt>(text.size());
    const int result = inflate(&z, Z_FINISH);
    const size_t made = text.size() - z.avail_out;
    inflateEnd(&z);
    if (result != Z_STREAM_END && result != Z_BUF_ERROR && result != Z_OK) return {};
    return std::string(reinterpret_cast<const char*>(text.data()), made);
}

}  // namespace

std::string ZipDocumentTitle(CarveReader& r, uint64_t length, const std::string& extension) {
    const std::string name = MetadataMember(extension);
    uint64_t eocd = 0;
    Member member;
    if (name.empty() || !EndRecord(r, length, eocd) || !FindMember(r, eocd, name, member))
        return {};
    return XmlElementText(MemberText(r, member), "dc:title");
}
