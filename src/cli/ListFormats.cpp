#include "cli/ListFormats.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ostream>

#include <nlohmann/json.hpp>

#include "scan/EntryChecks.h"
#include "scan/EntryPaths.h"
#include "scan/FoundEntryArray.h"
#include "scan/RatingReason.h"
#include "volume/DiskLayout.h"
#include "volume/LittleEndian.h"

namespace {

std::string RatingText(const ListedRecord& record) {
    return record.rating == RATING_GOOD ? "good" : "fair";
}

std::string OrDash(const std::optional<std::string>& text) {
    return text ? *text : "-";
}

// The cells of one text row, in column order.
std::vector<std::string> TextCells(const ListedRecord& r, bool withReason) {
    const bool file = r.IsFile();
    std::string modified = OrDash(r.modified);
    std::replace(modified.begin(), modified.end(), 'T', ' ');
    std::vector<std::string> cells = {std::to_string(r.index),
                                      KindName(r.kind),
                                      file ? RatingText(r) : "-",
                                      file ? std::to_string(r.size) : "-",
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

void AppendRow(std::string& line, const std::vector<std::string>& cells,
               const std::vector<size_t>& widths) {
    for (size_t c = 0; c < cells.size(); ++c) {
        const bool last = c + 1 == cells.size();
        const size_t pad = widths[c] - std::min(widths[c], cells[c].size());
        if (kRightAligned[c]) line.append(pad, ' ');
        line += cells[c];
        if (!kRightAligned[c] && !last) line.append(pad, ' ');
        if (!last) line += "  ";
    }
    line += '\n';
}

std::vector<std::string> CsvHeader(bool withDrive) {
    std::vector<std::string> header;
    if (withDrive) header = {"drive", "partition"};
    for (const char* name : {"index", "kind", "name", "path", "size", "rating", "reason",
                             "startCluster", "level", "modified"}) {
        header.emplace_back(name);
    }
    return header;
}

void AppendCsvLine(std::string& out, const std::vector<std::string>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        out += CsvField(fields[i]);
    }
    out += "\r\n";
}

// Names that need no escaping are written as they stand; everything else (quotes, control
// characters, non-ASCII text and invalid UTF-8) goes through the JSON library.
bool PlainAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c >= 0x20 && c <= 0x7E && c != '"' && c != '\\'; });
}

// One member of a record's object, as an indent of 2 puts it at the second level.
void AppendMember(std::string& out, bool& first, const char* key, const std::string& value) {
    out += first ? "\n    \"" : ",\n    \"";
    first = false;
    out += key;
    out += "\": ";
    out += value;
}

// Writes `value` as `width` decimal digits at `at`; once for every record, so no printf.
void PutDigits(std::string& text, size_t at, unsigned value, size_t width) {
    for (size_t i = width; i-- > 0; value /= 10) text[at + i] = static_cast<char>('0' + value % 10);
}

std::string JsonOrNull(bool present, const std::string& value) {
    return present ? value : std::string("null");
}

}  // namespace

bool ListedRecord::IsFile() const {
    return kind == KIND_FILE;
}

void ForEachListedRecord(const FoundEntryArray& entries, char drive, int partition,
                         const std::function<void(const ListedRecord&)>& take) {
    ListedRecord r;
    r.drive = drive;
    r.partition = partition;
    // The records from the root down to the previous one that may still get children, and
    // the length of the path in front of each one's name: the nearest earlier record of
    // each smaller level is the parent, as in AllFoundParents.
    std::vector<std::pair<int, size_t>> open;
    std::string path;
    for (int i = 1; i < entries.GetSize(); ++i) {
        const FoundEntry& e = entries[i];
        if (e.level < 0) continue;  // sentinels are nobody's parent and nobody's child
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
        r.name = e.name;
        r.path = path;
        r.size = e.size;
        r.rating = e.rating;
        r.reason = RatingReasonText(entries, i);
        r.startCluster = e.startCluster;
        r.level = e.level;
        r.modified = EntryModified(e);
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

std::optional<std::string> EntryModified(const FoundEntry& entry) {
    if (entry.kind == KIND_DIR) return std::nullopt;
    const uint16_t date = ReadLe16(entry.rawEntry + DIR_DATE);
    const uint16_t time = ReadLe16(entry.rawEntry + DIR_TIME);
    if (!CheckDate(date) || !CheckTime(time)) return std::nullopt;
    // Checked fields fit their widths: a 4-digit year up to 2107, two digits for the rest.
    std::string text = "0000-00-00T00:00:00";
    PutDigits(text, 0, 1980u + (date >> 9), 4);
    PutDigits(text, 5, (date >> 5) & 0x0Fu, 2);
    PutDigits(text, 8, date & 0x1Fu, 2);
    PutDigits(text, 11, time >> 11, 2);
    PutDigits(text, 14, (time >> 5) & 0x3Fu, 2);
    PutDigits(text, 17, (time & 0x1Fu) * 2, 2);
    return text;
}

std::string TerminalSafe(const std::string& text) {
    std::string safe;
    safe.reserve(text.size());
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            safe += escaped;
        } else if (c == '\\') {
            safe += "\\\\";
        } else {
            safe += static_cast<char>(c);
        }
    }
    return safe;
}

void ListOutput::MaybeFlush() {
    constexpr size_t kFlushBytes = 64 * 1024;
    if (text_.size() >= kFlushBytes) Flush();
}

void ListOutput::Flush() {
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
}

ListTextTable::ListTextTable(bool withReason) : withReason_(withReason) {
    for (const std::string& title : TextHeader(withReason_)) widths_.push_back(title.size());
}

void ListTextTable::Measure(const ListedRecord& record) {
    const std::vector<std::string> cells = TextCells(record, withReason_);
    for (size_t c = 0; c < cells.size(); ++c) widths_[c] = std::max(widths_[c], cells[c].size());
}

void ListTextTable::WriteHeader(ListOutput& out) const {
    AppendRow(out.Text(), TextHeader(withReason_), widths_);
}

void ListTextTable::WriteRow(ListOutput& out, const ListedRecord& record) const {
    AppendRow(out.Text(), TextCells(record, withReason_), widths_);
    out.MaybeFlush();
}

ListJsonWriter::ListJsonWriter(std::ostream& out, bool withDrive)
    : out_(out), withDrive_(withDrive) {}

void ListJsonWriter::Write(const ListedRecord& r) {
    std::string& out = out_.Text();
    out += first_ ? "[\n  {" : ",\n  {";
    first_ = false;
    bool firstMember = true;
    if (withDrive_) {
        AppendMember(out, firstMember, "drive", JsonString(std::string(1, r.drive)));
        AppendMember(out, firstMember, "partition", std::to_string(r.partition));
    }
    const bool file = r.IsFile();
    AppendMember(out, firstMember, "index", std::to_string(r.index));
    AppendMember(out, firstMember, "kind", JsonString(KindName(r.kind)));
    AppendMember(out, firstMember, "name", JsonString(r.name));
    AppendMember(out, firstMember, "path", JsonString(r.path));
    AppendMember(out, firstMember, "size", JsonOrNull(file, std::to_string(r.size)));
    AppendMember(out, firstMember, "rating", JsonOrNull(file, JsonString(RatingText(r))));
    AppendMember(out, firstMember, "reason", JsonOrNull(file, JsonString(r.reason)));
    AppendMember(out, firstMember, "startCluster", std::to_string(r.startCluster));
    AppendMember(out, firstMember, "level", std::to_string(r.level));
    AppendMember(out, firstMember, "modified",
                 JsonOrNull(r.modified.has_value(), JsonString(r.modified.value_or(""))));
    out += "\n  }";
    out_.MaybeFlush();
}

void ListJsonWriter::Finish() {
    out_.Text() += first_ ? "[]\n" : "\n]\n";
    out_.Flush();
}

ListCsvWriter::ListCsvWriter(std::ostream& out, bool withDrive) : out_(out), withDrive_(withDrive) {
    AppendCsvLine(out_.Text(), CsvHeader(withDrive));
}

void ListCsvWriter::Write(const ListedRecord& r) {
    std::vector<std::string> fields;
    if (withDrive_) fields = {std::string(1, r.drive), std::to_string(r.partition)};
    const bool file = r.IsFile();
    for (std::string field :
         {std::to_string(r.index), KindName(r.kind), r.name, r.path,
          file ? std::to_string(r.size) : std::string(), file ? RatingText(r) : std::string(),
          file ? r.reason : std::string(), std::to_string(r.startCluster), std::to_string(r.level),
          r.modified.value_or(std::string())}) {
        fields.push_back(std::move(field));
    }
    AppendCsvLine(out_.Text(), fields);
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

std::string JsonString(const std::string& text) {
    if (PlainAscii(text)) return '"' + text + '"';
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
