#include <algorithm>
#include <cstring>
#include <vector>

#include "carve/FormatWalks.h"

// A TIFF ends after the farthest thing its image file directories point at: the directories
// themselves, their values, the strips and tiles, an embedded JPEG. Raw formats are TIFF
// underneath; their extension comes from what the directories say (a DNG version, the
// camera's maker) or from Canon's mark after the header.

namespace {

constexpr int kMaxDirectories = 64;
constexpr uint16_t kMaxEntries = 4096;

class TiffWalk {
  public:
    explicit TiffWalk(CarveReader& r) : r_(r) {}

    CarvedFile Run() {
        uint8_t order = 0;
        if (!r_.U8(0, order)) return NotAFile();
        little_ = order == 'I';
        uint32_t first = 0;
        if (!U32(4, first) || first < 8) return NotAFile();
        pending_.push_back(first);
        while (!pending_.empty() && read_ < kMaxDirectories) {
            const uint32_t ifd = pending_.back();
            pending_.pop_back();
            if (std::find(seen_.begin(), seen_.end(), ifd) != seen_.end()) continue;
            seen_.push_back(ifd);
            if (!ReadDirectory(ifd)) return read_ == 0 ? NotAFile() : BrokenFile(end_, Ext());
            ++read_;
        }
        return SizedFile(r_, end_, 8, Ext());
    }

  private:
    bool U16(uint64_t o, uint16_t& v) { return little_ ? r_.Le16(o, v) : r_.Be16(o, v); }
    bool U32(uint64_t o, uint32_t& v) { return little_ ? r_.Le32(o, v) : r_.Be32(o, v); }

    static uint32_t TypeBytes(uint16_t type) {
        static constexpr uint32_t kBytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
        return type < std::size(kBytes) ? kBytes[type] : 0;
    }

    void Reach(uint64_t end) { end_ = std::max(end_, end); }

    bool ReadDirectory(uint32_t ifd) {
        uint16_t count = 0;
        if (!U16(ifd, count) || count == 0 || count > kMaxEntries) return false;
        const uint64_t entriesEnd = ifd + 2 + uint64_t{count} * 12;
        Reach(entriesEnd + 4);
        std::vector<uint32_t> offsets, counts;
        for (uint16_t i = 0; i < count; ++i) {
            const uint64_t e = ifd + 2 + uint64_t{i} * 12;
            uint16_t tag = 0, type = 0;
            uint32_t n = 0, value = 0;
            if (!U16(e, tag) || !U16(e + 2, type) || !U32(e + 4, n) || !U32(e + 8, value))
                return false;
            if (TypeBytes(type) == 0) return false;
            const uint64_t bytes = uint64_t{TypeBytes(type)} * n;
            if (bytes > 4) Reach(uint64_t{value} + bytes);
            // Values of four bytes or fewer stand in the entry itself.
            const uint64_t dataAt = bytes > 4 ? uint64_t{value} : e + 8;
            Note(tag, type, n, value, dataAt, offsets, counts);
        }
        for (size_t i = 0; i < offsets.size() && i < counts.size(); ++i)
            Reach(uint64_t{offsets[i]} + counts[i]);
        Reach(jpegOffset_ + jpegLength_);
        jpegOffset_ = jpegLength_ = 0;
        uint32_t next = 0;
        if (!U32(entriesEnd, next)) return false;
        if (next != 0) pending_.push_back(next);
        return true;
    }

    // What a tag adds: data it points at, directories below it, what names the format.
    void Note(uint16_t tag, uint16_t type, uint32_t n, uint32_t value, uint64_t dataAt,
              std::vector<uint32_t>& offsets, std::vector<uint32_t>& counts) {
        switch (tag) {
            case 0x0111:  // strip offsets
            case 0x0144:  // tile offsets
                offsets = Values(type, n, dataAt);
                break;
            case 0x0117:  // strip byte counts
            case 0x0145:  // tile byte counts
                counts = Values(type, n, dataAt);
                break;
            case 0x0201:
                jpegOffset_ = value;
                break;
            case 0x0202:
                jpegLength_ = value;
                break;
            case 0x014A:  // sub-directories
            case 0x8769:  // EXIF
                for (uint32_t v : Values(type, n, dataAt)) pending_.push_back(v);
                break;
            case 0xC612:  // DNG version
                extension_ = "dng";
                break;
            case 0x010F:  // the camera's maker
                if (extension_.empty()) extension_ = MakerExtension(dataAt, n);
                break;
            default:
                break;
        }
    }

    std::vector<uint32_t> Values(uint16_t type, uint32_t n, uint64_t dataAt) {
        std::vector<uint32_t> values;
        const uint32_t each = TypeBytes(type);
        if (each != 2 && each != 4) return values;
        for (uint32_t i = 0; i < std::min<uint32_t>(n, 65536); ++i) {
            const uint64_t at = dataAt + uint64_t{i} * each;
            uint32_t v = 0;
            uint16_t v16 = 0;
            if (each == 4 ? !U32(at, v) : !U16(at, v16)) break;
            values.push_back(each == 4 ? v : v16);
        }
        return values;
    }

    std::string MakerExtension(uint64_t dataAt, uint32_t n) {
        char text[8] = {};
        const size_t length = std::min<uint32_t>(n, 7);
        if (const uint8_t* p = r_.At(dataAt, length)) std::memcpy(text, p, length);
        if (std::strncmp(text, "NIKON", 5) == 0) return "nef";
        if (std::strncmp(text, "SONY", 4) == 0) return "arw";
        if (std::strncmp(text, "Canon", 5) == 0) return "cr2";
        return {};
    }

    std::string Ext() {
        if (!extension_.empty()) return extension_;
        const uint8_t* p = r_.At(8, 2);
        if (p != nullptr && p[0] == 'C' && p[1] == 'R') return "cr2";
        return "tif";
    }

    CarveReader& r_;
    bool little_ = true;
    std::vector<uint32_t> pending_, seen_;
    int read_ = 0;
    uint64_t end_ = 8;
    uint64_t jpegOffset_ = 0, jpegLength_ = 0;
    std::string extension_;
};

}  // namespace

CarvedFile WalkTiff(CarveReader& r) {
    return TiffWalk(r).Run();
}
