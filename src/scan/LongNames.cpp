#include "scan/LongNames.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "scan/CodePage.h"
#include "scan/FoundEntry.h"
#include "volume/DiskLayout.h"
#include "volume/LittleEndian.h"

namespace {

constexpr size_t SHORT_NAME_LENGTH = 11;
constexpr size_t SHORT_BASE_LENGTH = 8;
constexpr size_t SHORT_EXTENSION_LENGTH = 3;
constexpr uint8_t BLANK = 0x20;
// A short name that really begins with 0xE5 stores 0x05 there, so as not to read as deleted.
constexpr uint8_t STORED_E5 = 0x05;
constexpr uint8_t DEFAULT_CHARACTER = '_';
constexpr uint8_t LOST_CHARACTER = '?';
// Byte 0x0C of a directory entry: the base or the extension is shown in lower case.
constexpr size_t DIR_CASE_BITS = 12;
constexpr uint8_t CASE_LOWER_BASE = 0x08;
constexpr uint8_t CASE_LOWER_EXTENSION = 0x10;

// The 13 UTF-16 units of a long-name slot: 5 + 6 + 2, at these byte offsets.
constexpr size_t LFN_UNIT_OFFSETS[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
// Slots the deleted-entry rules take at most: 130 units, which fit the name field.
constexpr size_t MAX_MATCHED_SLOTS = 10;
constexpr uint8_t LFN_LAST_SLOT = 0x40;
constexpr uint16_t LFN_PADDING = 0xFFFF;    // the units after the end of a long name
constexpr size_t MAX_LONG_NAME_SLOTS = 20;  // 255 characters
constexpr size_t NAME_LIMIT = FOUND_NAME_SIZE - 1;

bool IsHighSurrogate(uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(uint32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Turns the UTF-16 units of long-name slots into UTF-8. A surrogate pair becomes one
// character even when it straddles two slots; a lone surrogate becomes "_". Characters that
// would take the text past a record's name field are not appended, so the text never holds
// part of a character and never grows without bound.
class SlotText {
  public:
    void Add(uint16_t unit) {
        if (pendingHigh_ != 0) {
            const uint16_t high = pendingHigh_;
            pendingHigh_ = 0;
            if (IsLowSurrogate(unit)) {
                Append(0x10000 + ((high - 0xD800u) << 10) + (unit - 0xDC00u));
                return;
            }
            Append(DEFAULT_CHARACTER);
        }
        if (IsHighSurrogate(unit)) {
            pendingHigh_ = unit;
        } else {
            Append(unit);  // a lone low surrogate comes out as "_"
        }
    }

    // A 0 unit ended a slot: a high surrogate in front of it has no partner.
    void EndRun() {
        if (pendingHigh_ != 0) Append(DEFAULT_CHARACTER);
        pendingHigh_ = 0;
    }

    bool Full() const { return full_; }

    std::string Finish() {
        EndRun();
        return text_;
    }

  private:
    void Append(uint32_t codePoint) {
        char character[OemCodePage::UTF8_MAX_BYTES];
        const size_t length = OemCodePage::EncodeUtf8(codePoint, character);
        if (full_ || text_.size() + length > NAME_LIMIT) {
            full_ = true;
            return;
        }
        text_.append(character, length);
    }

    std::string text_;
    uint16_t pendingHigh_ = 0;
    bool full_ = false;
};

void AppendSlotUnits(const uint8_t* slot, SlotText& text) {
    for (size_t offset : LFN_UNIT_OFFSETS) {
        const uint16_t unit = ReadLe16(slot + offset);
        if (unit == 0) {
            text.EndRun();
            return;
        }
        text.Add(unit);
    }
}

// The slot directly in front of the entry at `offset`, or null when there is none.
const uint8_t* SlotInFront(const uint8_t* buffer, size_t offset) {
    if (offset < DIR_ENTRY_SIZE) return nullptr;
    const uint8_t* slot = buffer + offset - DIR_ENTRY_SIZE;
    return slot[DIR_ATTRIBUTES] == ATTR_LONG_NAME ? slot : nullptr;
}

size_t Utf8CharacterLength(const std::string& text) {
    if (text.empty()) return 0;
    const auto lead = static_cast<uint8_t>(text[0]);
    size_t length = 1;
    if (lead >= 0xF0) {
        length = 4;
    } else if (lead >= 0xE0) {
        length = 3;
    } else if (lead >= 0xC0) {
        length = 2;
    }
    return length < text.size() ? length : text.size();
}

void ReplaceFirstCharacter(std::string& text, const std::string& character) {
    text.replace(0, Utf8CharacterLength(text), character);
}

void LowerAscii(uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] >= 'A' && bytes[i] <= 'Z') bytes[i] = static_cast<uint8_t>(bytes[i] + 0x20);
    }
}

uint8_t AsciiUpper(uint8_t byte) {
    return byte >= 'a' && byte <= 'z' ? static_cast<uint8_t>(byte - 0x20) : byte;
}

uint8_t FirstOemByte(uint32_t codePoint, const OemCodePage& codePage) {
    const std::string bytes = codePage.CodePointToOemBytes(codePoint);
    return bytes.empty() ? DEFAULT_CHARACTER : static_cast<uint8_t>(bytes[0]);
}

// The byte the lost first byte of the short name most likely held, from the first unit of
// the long name, the way the system has always guessed it.
uint8_t GuessFirstByte(uint16_t unit, const OemCodePage& codePage) {
    if (unit <= 0xFF) {
        const int oem = codePage.CodePointToOem(unit);
        return AsciiUpper(oem < 0 ? DEFAULT_CHARACTER : static_cast<uint8_t>(oem));
    }
    // A surrogate starts a character beyond the BMP, which no OEM code page holds.
    if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) return DEFAULT_CHARACTER;
    return FirstOemByte(unit, codePage);
}

// Characters that FAT drivers do not copy as they are into a short name: anything outside
// ASCII (upper-cased, reduced to a base letter or replaced) and the ASCII characters a short
// name cannot hold (replaced by '_').
bool DriverAltersFirstCharacter(uint16_t unit) {
    if (unit >= 0x80) return true;
    return std::string_view("+,;=[]").find(static_cast<char>(unit)) != std::string_view::npos;
}

// Every first byte a FAT driver may have stored for a long name that begins with `unit`, the
// system's own guess first. Drivers upper-case a letter outside a-z in Unicode (é becomes É),
// fall back to a base letter (Ł becomes L) or store '_' where the code page lacks it.
std::vector<uint8_t> FirstByteCandidates(uint16_t unit, const OemCodePage& codePage) {
    std::vector<uint8_t> candidates{GuessFirstByte(unit, codePage)};
    if (!DriverAltersFirstCharacter(unit)) return candidates;
    if (!IsHighSurrogate(unit) && !IsLowSurrogate(unit)) {
        const uint32_t upper = UnicodeUpperCase(unit);
        const std::string upperBytes = codePage.CodePointToOemBytes(upper);
        if (!upperBytes.empty()) candidates.push_back(static_cast<uint8_t>(upperBytes[0]));
        if (const char base = AsciiBaseLetter(upper)) {
            candidates.push_back(static_cast<uint8_t>(base));
        }
    }
    candidates.push_back(DEFAULT_CHARACTER);
    return candidates;
}

// The 8.3 name of the 11 bytes `name11`. Windows NT and Linux keep a name whose base or
// extension is all lower case (notes.txt) as upper case on the disk and remember that in two
// bits of byte 0x0C; they show the name in lower case, and so does Varnel.
std::string FormatName11(const uint8_t* stored, uint8_t caseBits, const OemCodePage& codePage) {
    uint8_t name[SHORT_NAME_LENGTH];
    std::memcpy(name, stored, SHORT_NAME_LENGTH);
    if (name[0] == STORED_E5) name[0] = DIR_ENTRY_DELETED;
    if (caseBits & CASE_LOWER_BASE) LowerAscii(name, SHORT_BASE_LENGTH);
    if (caseBits & CASE_LOWER_EXTENSION)
        LowerAscii(name + SHORT_BASE_LENGTH, SHORT_EXTENSION_LENGTH);
    size_t baseLength = 0;
    while (baseLength < SHORT_BASE_LENGTH && name[baseLength] != BLANK) ++baseLength;
    std::string text;
    codePage.AppendOemBytesAsUtf8(name, baseLength, text);
    const uint8_t* extension = name + SHORT_BASE_LENGTH;
    if (extension[0] == BLANK) return text;
    size_t extensionLength = 0;
    while (extensionLength < SHORT_EXTENSION_LENGTH && extension[extensionLength] != BLANK) {
        ++extensionLength;
    }
    text += '.';
    codePage.AppendOemBytesAsUtf8(extension, extensionLength, text);
    return text;
}

struct Restoration {
    uint8_t name11[SHORT_NAME_LENGTH];
    bool matched = false;
    bool systemGuess = false;  // the first candidate matched
};

// Characters a short name may hold besides letters, digits and bytes of 0x80 and above.
bool IsShortNameCharacter(uint8_t byte) {
    if (byte >= 0x80) return true;
    if (byte <= BLANK || (byte >= 'a' && byte <= 'z')) return false;
    return std::string_view("\"*+,./:;<=>?[\\]|\x7F").find(static_cast<char>(byte)) ==
           std::string_view::npos;
}

// Whether the slots in front of the entry at `offset` that carry `checksum` hold one whole
// name and nothing else: every slot but the farthest full, the farthest ending the name, no
// more slots than a name can have, and sequence bytes, where the deletion left them, counting
// up from 1. A checksum taken on its own matches one of 256 first bytes by chance; this shape
// is what makes the byte it implies believable.
bool SlotsFormOneName(const uint8_t* buffer, size_t offset, uint8_t checksum) {
    size_t count = 0;
    while (offset >= DIR_ENTRY_SIZE * (count + 1)) {
        const uint8_t* slot = buffer + offset - DIR_ENTRY_SIZE * (count + 1);
        if (slot[DIR_ATTRIBUTES] != ATTR_LONG_NAME || slot[LFN_CHECKSUM] != checksum) break;
        ++count;
    }
    if (count == 0 || count > MAX_LONG_NAME_SLOTS) return false;
    for (size_t k = 1; k <= count; ++k) {
        const uint8_t* slot = buffer + offset - DIR_ENTRY_SIZE * k;
        const uint8_t sequence = slot[LFN_SEQUENCE];
        const uint8_t expected = static_cast<uint8_t>(k == count ? k | LFN_LAST_SLOT : k);
        if (sequence != DIR_ENTRY_DELETED && sequence != expected) return false;
        bool ended = false;
        for (size_t unitOffset : LFN_UNIT_OFFSETS) {
            const uint16_t unit = ReadLe16(slot + unitOffset);
            if (ended) {
                if (unit != LFN_PADDING) return false;
            } else if (unit == 0) {
                if (k != count) return false;  // only the farthest slot ends the name
                ended = true;
            } else if (unit == LFN_PADDING) {
                return false;
            }
        }
    }
    return true;
}

// The one first byte that gives the short name the slot's checksum: after the first byte the
// checksum steps are a bijection, so exactly one of the 256 values matches.
uint8_t FirstByteForChecksum(const uint8_t* name11, uint8_t checksum) {
    uint8_t trial[SHORT_NAME_LENGTH];
    std::memcpy(trial, name11, SHORT_NAME_LENGTH);
    for (int byte = 0; byte < 256; ++byte) {
        trial[0] = static_cast<uint8_t>(byte);
        if (LongNameChecksum(trial) == checksum) return trial[0];
    }
    return LOST_CHARACTER;  // not reached
}

// Tries the candidates for the lost first byte against the checksum that the slot carries.
// A driver whose short alias does not derive from the long name (FUSE drivers write "~1")
// matches none of them; then the byte the checksum implies is taken when the slots in front
// hold one whole name and the byte can begin a short name.
Restoration RestoreShortName(const uint8_t* buffer, size_t offset, const uint8_t* slot,
                             const OemCodePage& codePage) {
    const uint8_t* entry = buffer + offset;
    Restoration result;
    std::memcpy(result.name11, entry + DIR_NAME, SHORT_NAME_LENGTH);
    const uint16_t firstUnit = ReadLe16(slot + LFN_UNIT_OFFSETS[0]);
    const std::vector<uint8_t> candidates = FirstByteCandidates(firstUnit, codePage);
    for (size_t i = 0; i < candidates.size(); ++i) {
        // A short name never begins with a blank or a control character.
        if (candidates[i] <= BLANK) continue;
        result.name11[0] = candidates[i] == DIR_ENTRY_DELETED ? STORED_E5 : candidates[i];
        if (LongNameChecksum(result.name11) == slot[LFN_CHECKSUM]) {
            result.matched = true;
            result.systemGuess = i == 0;
            return result;
        }
    }
    const uint8_t implied = FirstByteForChecksum(result.name11, slot[LFN_CHECKSUM]);
    if (IsShortNameCharacter(implied) && SlotsFormOneName(buffer, offset, slot[LFN_CHECKSUM])) {
        result.name11[0] = implied;
        result.matched = true;
        return result;
    }
    result.name11[0] = LOST_CHARACTER;
    return result;
}

std::string TakeLongName(const uint8_t* buffer, size_t offset, uint8_t checksum,
                         const OemCodePage& codePage, std::string fallback) {
    std::string text;
    if (AssembleLongName(buffer, offset, checksum, codePage, text)) return text;
    return fallback;
}

}  // namespace

std::string FormatShortName(const uint8_t* entry, const OemCodePage& codePage) {
    return FormatName11(entry + DIR_NAME, entry[DIR_CASE_BITS], codePage);
}

uint8_t LongNameChecksum(const uint8_t* name11) {
    uint8_t sum = 0;
    for (size_t i = 0; i < SHORT_NAME_LENGTH; ++i) {
        sum = static_cast<uint8_t>(((sum & 1) << 7 | sum >> 1) + name11[i]);
    }
    return sum;
}

bool AssembleLongName(const uint8_t* buffer, size_t offset, uint8_t checksum,
                      const OemCodePage& /*codePage: slots hold UTF-16, names are UTF-8*/,
                      std::string& text) {
    SlotText slotText;
    for (size_t k = 1; k <= MAX_MATCHED_SLOTS && offset >= DIR_ENTRY_SIZE * k; ++k) {
        const uint8_t* slot = buffer + offset - DIR_ENTRY_SIZE * k;
        if (slot[DIR_ATTRIBUTES] != ATTR_LONG_NAME || slot[LFN_CHECKSUM] != checksum) break;
        AppendSlotUnits(slot, slotText);
    }
    text = slotText.Finish();
    return !text.empty();
}

std::string NameDeletedEntry(const uint8_t* buffer, size_t offset, bool longNames,
                             const OemCodePage& codePage) {
    const uint8_t* entry = buffer + offset;
    const uint8_t* slot = SlotInFront(buffer, offset);
    if (slot == nullptr) {
        uint8_t name11[SHORT_NAME_LENGTH];
        std::memcpy(name11, entry + DIR_NAME, SHORT_NAME_LENGTH);
        name11[0] = LOST_CHARACTER;
        return FormatName11(name11, entry[DIR_CASE_BITS], codePage);
    }
    const Restoration restored = RestoreShortName(buffer, offset, slot, codePage);
    std::string name = FormatName11(restored.name11, entry[DIR_CASE_BITS], codePage);
    const uint16_t firstUnit = ReadLe16(slot + LFN_UNIT_OFFSETS[0]);
    if (restored.systemGuess && firstUnit <= 0xFF) {
        // The character of the long name itself, which the code page may lack.
        uint8_t first = AsciiUpper(static_cast<uint8_t>(firstUnit));
        if (entry[DIR_CASE_BITS] & CASE_LOWER_BASE) LowerAscii(&first, 1);
        ReplaceFirstCharacter(name, OemCodePage::CodePointToUtf8(first));
    }
    if (!restored.matched || !longNames) return name;
    return TakeLongName(buffer, offset, slot[LFN_CHECKSUM], codePage, name);
}

std::string NameFileOfDeletedDirectory(const uint8_t* buffer, size_t offset, bool longNames,
                                       const OemCodePage& codePage) {
    const uint8_t* entry = buffer + offset;
    std::string name = FormatShortName(entry, codePage);
    const uint8_t* slot = SlotInFront(buffer, offset);
    if (slot == nullptr || !longNames) return name;
    const uint8_t checksum = LongNameChecksum(entry + DIR_NAME);
    if (slot[LFN_CHECKSUM] != checksum) return name;
    return TakeLongName(buffer, offset, checksum, codePage, name);
}

std::string NameLiveDirectory(const uint8_t* buffer, size_t offset, const OemCodePage& codePage) {
    const uint8_t* slot = SlotInFront(buffer, offset);
    const bool startsName =
        slot != nullptr && (slot[LFN_SEQUENCE] == 1 || slot[LFN_SEQUENCE] == (1 | LFN_LAST_SLOT));
    if (!startsName) return FormatShortName(buffer + offset, codePage);
    SlotText slotText;
    bool last = false;
    for (size_t k = 1; offset >= DIR_ENTRY_SIZE * k && !slotText.Full(); ++k) {
        const uint8_t sequence = buffer[offset - DIR_ENTRY_SIZE * k + LFN_SEQUENCE];
        if ((sequence != k && sequence != (k | LFN_LAST_SLOT)) || last) break;
        last = sequence == (k | LFN_LAST_SLOT);
        AppendSlotUnits(buffer + offset - DIR_ENTRY_SIZE * k, slotText);
    }
    std::string text = slotText.Finish();
    // Slots without any text would leave the directory nameless in the tree.
    if (text.empty()) return FormatShortName(buffer + offset, codePage);
    return text;
}
