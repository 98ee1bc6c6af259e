#include "cli/ListFormats.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>

#include <nlohmann/json.hpp>

#include "recover/RecoverEngineImpl.h"
#include "scan/EntryChecks.h"
#include "scan/EntryPaths.h"
#include "scan/EntryTime.h"
#include "scan/FirstCharSource.h"
#include "scan/FoundEntryArray.h"
#include "scan/LongNames.h"
#include "scan/RatingReason.h"
#include "scan/RecordTimes.h"
#include "volume/DiskLayout.h"
#include "volume/HumanSize.h"
#include "volume/LittleEndian.h"

namespace {

std::string_view RatingText(const ListedRecord& record) {
    return RatingName(record.rating);
}

std::string OrDash(const std::optional<std::string>& text) {
    return text ? *text : "-";
}

// The cells of one text row, in column order.
std::vector<std::string> TextCells(const ListedRecord& r, bool withReason, bool humanSizes) {
    const bool file = r.IsFile();
    std::string modified = OrDash(r.modified);
    std::replace(modified.begin(), modified.end(), 'T', ' ');
    std::vector<std::string> cells = {std::to_string(r.index),
                                      KindName(r),
                                      file ? std::string(RatingText(r)) : "-",
                                      !file        ? "-"
                                      : humanSizes ? HumanSize(r.size)
                                                   : std::to_string(r.size),
                                      std::to_string(r.startCluster),
                                      modified,
                                      TerminalSafe(r.path)};
    if (withReason) cells.push_back(file ? TerminalSafe(r.reason) : "-");
    return cells;
}

std::vector<std::string> TextHeader(bool withReason) {
    std::vector<std::string> header = {"INDEX",   "KIND",     "RATING", "SIZE",
                                       "CLUSTER", "MODIFIED", "PATH"};
    if (withReason) header.emplace_back("REASON");
    return header;
}
// Which columns are numbers, aligned to the right.
constexpr std::array<bool, 8> kRightAligned = {true, false, false, true, true, false, false, false};

// Code points a terminal shows two columns wide: the East Asian wide and fullwidth blocks.
bool IsWide(uint32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF && cp != 0x303F) ||
           (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
           (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
           (cp >= 0x20000 && cp <= 0x3FFFD);
}

}  // namespace

size_t TerminalColumns(std::string_view text) {
    size_t columns = 0;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        uint32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        size_t k = 1;
        for (; k < length && i + k < text.size(); ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) break;
            cp = (cp << 6) | (next & 0x3F);
        }
        columns += k == length && IsWide(cp) ? 2 : 1;
        i += k;
    }
    return columns;
}

namespace {

void AppendRow(std::string& line, const std::vector<std::string>& cells,
               const std::vector<size_t>& widths) {
    for (size_t c = 0; c < cells.size(); ++c) {
        const bool last = c + 1 == cells.size();
        const size_t pad = widths[c] - std::min(widths[c], TerminalColumns(cells[c]));
        if (kRightAligned[c]) line.append(pad, ' ');
        line += cells[c];
        if (!kRightAligned[c] && !last) line.append(pad, ' ');
        if (!last) line += "  ";
    }
    line += '\n';
}

// The fields of a record in JSON and CSV, in order.
constexpr std::array<std::string_view, 20> kFieldNames = {
    "drive",      "partition",     "index",         "kind",         "name",
    "shortName",  "firstCharLost", "firstCharFrom", "path",         "outputName",
    "size",       "rating",        "reason",        "startCluster", "clusters",
    "attributes", "level",         "created",       "modified",     "accessed"};

// How a field's value is written: text is quoted and escaped as each format asks, a literal
// (a number, true, false) stands as it is, and a field the record has no value for is null.
enum class FieldKind { Text, Literal, Null };

// Calls visit(kind, value) for each field of a record, in the order of kFieldNames. The values
// live until visit returns: records are written once each, so nothing is copied for them.
template <class Visit>
void VisitFields(const ListedRecord& r, Visit&& visit) {
    const bool file = r.IsFile();
    const auto text = [&](std::string_view value) { visit(FieldKind::Text, value); };
    const auto optionalText = [&](const std::optional<std::string>& value) {
        if (value) {
            visit(FieldKind::Text, *value);
        } else {
            visit(FieldKind::Null, {});
        }
    };
    const auto number = [&](auto value) {
        std::array<char, 24> digits;
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
        visit(FieldKind::Literal, std::string_view(digits.data(), end - digits.data()));
    };
    const auto null = [&] { visit(FieldKind::Null, {}); };
    text(std::string_view(&r.drive, 1));
    r.partition != 0 ? number(r.partition) : null();
    number(r.index);
    text(KindName(r));
    text(r.name);
    optionalText(r.shortName);
    visit(FieldKind::Literal, r.firstCharLost ? "true" : "false");
    optionalText(r.firstCharFrom);
    text(r.path);
    optionalText(r.outputName);
    file ? number(r.size) : null();
    file ? text(RatingText(r)) : null();
    file ? text(r.reason) : null();
    number(r.startCluster);
    r.clusters ? number(*r.clusters) : null();
    optionalText(r.attributes);
    number(r.level);
    optionalText(r.created);
    optionalText(r.modified);
    optionalText(r.accessed);
}

std::optional<std::string> EntryShortName(const FoundEntry& entry, const OemCodePage* codePage) {
    if (!RecordHoldsEntry(entry) || codePage == nullptr) return std::nullopt;
    uint8_t raw[DIR_ENTRY_SIZE];
    std::copy_n(entry.rawEntry, DIR_ENTRY_SIZE, raw);
    if (raw[DIR_NAME] == DIR_ENTRY_DELETED) raw[DIR_NAME] = '?';
    return FormatShortName(raw, *codePage);
}

std::optional<uint32_t> ClustersOf(const ListedRecord& r, uint32_t bytesPerCluster) {
    if (!r.IsFile() || bytesPerCluster == 0) return std::nullopt;
    return static_cast<uint32_t>((uint64_t{r.size} + bytesPerCluster - 1) / bytesPerCluster);
}

void AppendCsvField(std::string& out, bool& first, std::string_view field) {
    if (!first) out += ',';
    first = false;
    out += CsvField(std::string(field));
}

// Whether any of eight bytes is a control character, 0x7F or above, a quote or a backslash:
// the bytes JSON text escapes or the library must check. Exact for "any", which is all that
// is asked (a carry between bytes starts only at a byte that is found anyway).
bool NeedsEscapeIn(uint64_t word) {
    constexpr uint64_t ones = 0x0101010101010101;
    constexpr uint64_t highBits = 0x8080808080808080;
    const auto hasByteBelow = [&](uint64_t w, uint64_t n) {
        return (w - ones * n) & ~w & highBits;
    };
    const uint64_t control = hasByteBelow(word, 0x20);
    const uint64_t high = (word | (word + ones)) & highBits;
    const uint64_t quote = hasByteBelow(word ^ (ones * '"'), 1);
    const uint64_t backslash = hasByteBelow(word ^ (ones * '\\'), 1);
    return (control | high | quote | backslash) != 0;
}

// Names that need no escaping are written as they stand; everything else (quotes, control
// characters, non-ASCII text and invalid UTF-8) goes through the JSON library. Every record
// writes some 200 bytes of text: they are looked at eight at a time.
bool PlainAscii(std::string_view text) {
    size_t i = 0;
    for (; i + sizeof(uint64_t) <= text.size(); i += sizeof(uint64_t)) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        if (NeedsEscapeIn(word)) return false;
    }
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') return false;
    }
    return true;
}

void AppendJsonString(std::string& out, std::string_view text) {
    if (!PlainAscii(text)) {
        out += nlohmann::json(std::string(text))
                   .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return;
    }
    out += '"';
    out += text;
    out += '"';
}

using namespace std::string_view_literals;

}  // namespace

bool ListedRecord::IsFile() const {
    return kind == KIND_FILE;
}

void ForEachListedRecord(const FoundEntryArray& entries, const ListedDrive& drive,
                         const std::function<void(const ListedRecord&)>& take) {
    ListedRecord r;
    r.drive = drive.letter;
    r.partition = drive.partition;
    // The records from the root down to the previous one that may still get children, and
    // the length of the path in front of each one's name: the nearest earlier record of
    // each smaller level is the parent, as in AllFoundParents.
    std::vector<std::pair<int, size_t>> open;
    std::string path;
    for (int i = 1; i < entries.GetSize(); ++i) {
        const FoundEntry& e = entries[i];
        if (IsSentinel(e)) continue;
        while (!open.empty() && entries[open.back().first].level >= e.level) {
            path.resize(open.back().second);
            open.pop_back();
        }
        open.emplace_back(i, path.size());
        path += '/';
        path += e.name;
        if (!IsListedRecord(entries, i)) continue;
        r.index = i;
        r.kind = e.kind;
        r.carved = e.kind == KIND_FILE && e.startGuess == START_CARVED;
        r.name = e.name;
        r.shortName = EntryShortName(e, drive.codePage);
        r.firstCharLost = e.kind != KIND_DIR && e.name[0] == '?';
        r.firstCharFrom = FirstCharSourceText(e.firstCharFrom);
        r.outputName =
            r.IsFile() ? std::optional(EngineOutputName(std::string(e.name))) : std::nullopt;
        r.path = path;
        r.size = e.size;
        r.rating = e.rating;
        r.reason = RatingReasonText(entries, i);
        r.startCluster = e.startCluster;
        r.clusters = ClustersOf(r, drive.bytesPerCluster);
        r.attributes = AttributeLetters(e.attributes);
        r.level = e.level;
        r.created = EntryCreated(e);
        r.modified = EntryModified(e);
        r.accessed = EntryAccessed(e);
        take(r);
    }
}

std::string KindName(int32_t kind) {
    switch (kind) {
        case KIND_FILE:
            return "file";
        case KIND_DIR:
            return "dir";
        case KIND_DELETED_DIR:
            return "deleted-dir";
        default:
            return "kind-" + std::to_string(kind);
    }
}

std::string KindName(const ListedRecord& record) {
    return record.carved ? "carved" : KindName(record.kind);
}

std::string AttributeLetters(uint8_t attributes) {
    static constexpr std::array<std::pair<uint8_t, char>, 6> kLetters = {
        {{0x01, 'R'}, {0x02, 'H'}, {0x04, 'S'}, {0x08, 'V'}, {0x10, 'D'}, {0x20, 'A'}}};
    std::string letters;
    for (const auto& [bit, letter] : kLetters) {
        if ((attributes & bit) != 0) letters += letter;
    }
    return letters;
}

namespace {

// C1 controls (U+0080 to U+009F, in UTF-8 0xC2 0x80 to 0xC2 0x9F) act on many terminals as
// C0 escapes do (U+009B opens a control sequence): they are shown as \u0080 to \u009F.
// A message keeps its own line breaks and tabs, and its backslashes as written.
std::string ControlsEscaped(const std::string& text, bool message) {
    std::string safe;
    safe.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        char escaped[8];
        if (message && (c == '\n' || c == '\t')) {
            safe += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            safe += escaped;
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            std::snprintf(escaped, sizeof escaped, "\\u%04X", next);
            safe += escaped;
            ++i;
        } else if (c == '\\' && !message) {
            safe += "\\\\";
        } else {
            safe += static_cast<char>(c);
        }
    }
    return safe;
}

}  // namespace

std::string TerminalSafe(const std::string& text) {
    return ControlsEscaped(text, false);
}

std::string MessageSafe(const std::string& text) {
    return ControlsEscaped(text, true);
}

void ListOutput::MaybeFlush() {
    constexpr size_t kFlushBytes = 64 * 1024;
    if (text_.size() >= kFlushBytes) Flush();
}

void ListOutput::Flush() {
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
}

ListTextTable::ListTextTable(bool withReason, bool humanSizes)
    : withReason_(withReason), humanSizes_(humanSizes) {
    for (const std::string& title : TextHeader(withReason_)) widths_.push_back(title.size());
}

void ListTextTable::Measure(const ListedRecord& record) {
    const std::vector<std::string> cells = TextCells(record, withReason_, humanSizes_);
    for (size_t c = 0; c < cells.size(); ++c)
        widths_[c] = std::max(widths_[c], TerminalColumns(cells[c]));
}

void ListTextTable::WriteHeader(ListOutput& out) const {
    AppendRow(out.Text(), TextHeader(withReason_), widths_);
}

void ListTextTable::WriteRow(ListOutput& out, const ListedRecord& record) const {
    AppendRow(out.Text(), TextCells(record, withReason_, humanSizes_), widths_);
    out.MaybeFlush();
}

ListJsonWriter::ListJsonWriter(std::ostream& out) : out_(out) {}

void ListJsonWriter::Write(const ListedRecord& r) {
    std::string& out = out_.Text();
    out += first_ ? "[\n  {"sv : ",\n  {"sv;
    first_ = false;
    // Each member as an indent of 2 puts it at the second level; the text in front of each
    // value is put together once.
    static const std::array<std::string, kFieldNames.size()> prefixes = [] {
        std::array<std::string, kFieldNames.size()> texts;
        for (size_t i = 0; i < texts.size(); ++i)
            texts[i] = std::string(i == 0 ? "\n    \"" : ",\n    \"") +
                       std::string(kFieldNames[i]) + "\": ";
        return texts;
    }();
    size_t field = 0;
    VisitFields(r, [&](FieldKind kind, std::string_view value) {
        out += prefixes[field++];
        if (kind == FieldKind::Text) {
            AppendJsonString(out, value);
        } else {
            out += kind == FieldKind::Literal ? value : "null"sv;
        }
    });
    out += "\n  }"sv;
    out_.MaybeFlush();
}

void ListJsonWriter::WriteUnreadableDirectory(char drive, int partition,
                                              const UnreadableDirectory& directory) {
    std::string& out = out_.Text();
    out += first_ ? "[\n  {"sv : ",\n  {"sv;
    first_ = false;
    out += "\n    \"drive\": ";
    AppendJsonString(out, std::string_view(&drive, 1));
    out += ",\n    \"partition\": ";
    out += partition != 0 ? std::to_string(partition) : "null";
    out += ",\n    \"kind\": \"unreadable directory\",\n    \"path\": ";
    AppendJsonString(out, directory.path);
    out += ",\n    \"sector\": " + std::to_string(directory.sector) + ",\n    \"cause\": ";
    AppendJsonString(out, UnreadableCause(directory.error));
    out += "\n  }"sv;
    out_.MaybeFlush();
}

void ListJsonWriter::Finish() {
    out_.Text() += first_ ? "[]\n" : "\n]\n";
    out_.Flush();
}

ListCsvWriter::ListCsvWriter(std::ostream& out) : out_(out) {
    bool first = true;
    for (std::string_view name : kFieldNames) AppendCsvField(out_.Text(), first, name);
    out_.Text() += "\r\n";
}

void ListCsvWriter::Write(const ListedRecord& r) {
    std::string& out = out_.Text();
    bool first = true;
    VisitFields(r, [&](FieldKind kind, std::string_view value) {
        AppendCsvField(out, first, kind == FieldKind::Null ? std::string_view() : value);
    });
    out += "\r\n";
    out_.MaybeFlush();
}

void ListCsvWriter::Finish() {
    out_.Flush();
}

std::string CsvField(const std::string& raw) {
    // A crafted name may hold escape sequences, and a spreadsheet or a terminal shows CSV too.
    const std::string text = TerminalSafe(raw);
    if (text.find_first_of(",\"") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}
