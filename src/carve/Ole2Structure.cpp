#include <string>
#include <vector>

#include "carve/FormatWalks.h"

// An OLE2 compound file (.doc, .xls, .ppt, .msg) is its header and sectors of one size; the
// sector allocation table marks each sector used or free, and the file ends after the last
// sector it uses. The table's own sectors are listed in the header and, past 109 of them, in a
// chain of DIFAT sectors; each of them must be marked as a table sector in the table itself,
// which bytes that only begin like a compound file do not do. The extension comes from the
// names of the streams in the directory.

namespace {

constexpr uint32_t kFree = 0xFFFFFFFF, kEndOfChain = 0xFFFFFFFE, kTableSector = 0xFFFFFFFD;
constexpr uint32_t kMaxTableSectors = 1u << 20;  // tables of a file up to 512 GiB
constexpr uint32_t kMaxDirectorySectors = 64;    // looked at for the streams' names

class CompoundFile {
  public:
    explicit CompoundFile(CarveReader& r) : r_(r) {}

    CarvedFile Walk() {
        if (!ReadHeader() || !ReadTableSectors()) return NotAFile();
        uint64_t lastUsed = 0;
        for (size_t i = 0; i < table_.size(); ++i) {
            if (!IsTableSector(table_[i])) return NotAFile();
            const uint8_t* s = Sector(table_[i]);
            if (s == nullptr) return BrokenFile(Offset(table_[i]), "ole");
            for (uint32_t k = 0; k < perSector_; ++k)
                if (Le32(s + 4 * k) != kFree) lastUsed = i * perSector_ + k;
        }
        const uint64_t end = Offset(lastUsed) + sectorBytes_;
        return SizedFile(r_, end, sectorBytes_, Extension());
    }

  private:
    static uint32_t Le32(const uint8_t* p) {
        return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    }

    bool ReadHeader() {
        const uint8_t* h = r_.At(0, 512);
        if (h == nullptr) return false;
        const uint16_t major = static_cast<uint16_t>(h[26] | h[27] << 8);
        const int shift = h[30] | h[31] << 8;
        if (h[28] != 0xFE || h[29] != 0xFF || h[32] != 6 || h[33] != 0) return false;
        if (!((major == 3 && shift == 9) || (major == 4 && shift == 12))) return false;
        sectorBytes_ = 1u << shift;
        perSector_ = sectorBytes_ / 4;
        tableSectors_ = Le32(h + 44);
        directory_ = Le32(h + 48);
        difat_ = Le32(h + 68);
        difatSectors_ = Le32(h + 72);
        if (tableSectors_ == 0 || tableSectors_ > kMaxTableSectors) return false;
        for (uint32_t i = 0; i < 109 && i < tableSectors_; ++i)
            table_.push_back(Le32(h + 76 + 4 * i));
        return true;
    }

    // The table's sectors past the 109 the header lists, from the DIFAT chain.
    bool ReadTableSectors() {
        uint32_t sector = difat_;
        for (uint32_t n = 0; table_.size() < tableSectors_; ++n) {
            if (n >= difatSectors_ || sector >= kEndOfChain) return false;
            const uint8_t* s = Sector(sector);
            if (s == nullptr) return false;
            for (uint32_t k = 0; k + 1 < perSector_ && table_.size() < tableSectors_; ++k)
                table_.push_back(Le32(s + 4 * k));
            sector = Le32(s + 4 * (perSector_ - 1));
        }
        return true;
    }

    uint64_t Offset(uint64_t sector) const { return (sector + 1) * sectorBytes_; }

    const uint8_t* Sector(uint32_t sector) { return r_.At(Offset(sector), sectorBytes_); }

    // What the table says of `sector`; kFree where the table cannot be read there.
    uint32_t Next(uint32_t sector) {
        const uint32_t index = sector / perSector_;
        if (index >= table_.size()) return kFree;
        const uint8_t* s = Sector(table_[index]);
        return s == nullptr ? kFree : Le32(s + 4 * (sector % perSector_));
    }

    bool IsTableSector(uint32_t sector) {
        return sector < kEndOfChain && Next(sector) == kTableSector;
    }

    std::string Extension() {
        uint32_t sector = directory_;
        for (uint32_t n = 0; n < kMaxDirectorySectors && sector < kEndOfChain; ++n) {
            const uint8_t* s = Sector(sector);
            if (s == nullptr) break;
            for (uint32_t e = 0; e < sectorBytes_ / 128; ++e) {
                const std::string name = EntryName(s + 128 * e);
                if (name == "WordDocument") return "doc";
                if (name == "Workbook" || name == "Book") return "xls";
                if (name == "PowerPoint Document") return "ppt";
                if (name.rfind("__substg1.0_", 0) == 0) return "msg";
                if (name == "VisioDocument") return "vsd";
            }
            sector = Next(sector);
        }
        return "ole";
    }

    // A directory entry's name, UTF-16 as stored, kept where it is plain ASCII.
    static std::string EntryName(const uint8_t* entry) {
        const uint16_t bytes = static_cast<uint16_t>(entry[64] | entry[65] << 8);
        std::string name;
        for (uint16_t i = 0; i + 3 < bytes && i + 1 < 64; i += 2) {
            if (entry[i + 1] != 0 || entry[i] == 0 || entry[i] >= 0x80) return {};
            name.push_back(static_cast<char>(entry[i]));
        }
        return name;
    }

    CarveReader& r_;
    uint32_t sectorBytes_ = 512;
    uint32_t perSector_ = 128;
    uint32_t tableSectors_ = 0;
    uint32_t directory_ = 0;
    uint32_t difat_ = 0;
    uint32_t difatSectors_ = 0;
    std::vector<uint32_t> table_;  // the table's sectors, in order
};

}  // namespace

CarvedFile WalkOle2(CarveReader& r) {
    return CompoundFile(r).Walk();
}
