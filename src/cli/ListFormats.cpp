#include "cli/ListFormats.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ostream>

#include "scan/EntryChecks.h"
#include "scan/EntryPaths.h"
#include "scan/FoundEntryArray.h"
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
std::vector<std::string> TextCells(const ListedRecord& r) {
    const bool file = r.IsFile();
    std::string modified = OrDash(r.modified);
    std::replace(modified.begin(), modified.end(), 'T', ' ');
    return {std::to_string(r.index),
            KindName(r.kind),
            file ? RatingText(r) : "-",
            file ? std::to_string(r.size) : "-",
            std::to_string(r.startCluster),
            modified,
            TerminalSafe(r.path)};
}

// Which columns are numbers, aligned to the right.
constexpr std::array<bool, 7> kRightAligned = {true, false, false, true, true, false, false};

void WriteRow(std::ostream& out, const std::vector<std::string>& cells,
              const std::vector<size_t>& widths) {
    std::string line;
    for (size_t c = 0; c < cells.size(); ++c) {
        const bool last = c + 1 == cells.size();
        const std::string pad(widths[c] - std::min(widths[c], cells[c].size()), ' ');
        if (kRightAligned[c])
            line += pad + cells[c];
        else
            line += last ? cells[c] : cells[c] + pad;
        if (!last) line += "  ";
    }
    out << line << '\n';
}

std::vector<std::string> CsvHeader(bool withDrive) {
    std::vector<std::string> header;
    if (withDrive) header = {"drive", "partition"};
    for (const char* name :
         {"index", "kind", "name", "path", "size", "rating", "startCluster", "level", "modified"}) {
        header.emplace_back(name);
    }
    return header;
}

void WriteCsvLine(std::ostream& out, const std::vector<std::string>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out << ',';
        out << CsvField(fields[i]);
    }
    out << "\r\n";
}

}  // namespace

bool ListedRecord::IsFile() const {
    return kind == KIND_FILE;
}

std::vector<ListedRecord> CollectListedRecords(const FoundEntryArray& entries, char drive,
                                               int partition) {
    const std::vector<std::string> paths = AllEntryPaths(entries);
    std::vector<ListedRecord> records;
    for (int i = 0; i < entries.GetSize(); ++i) {
        if (!IsListedRecord(entries, i)) continue;
        const FoundEntry& e = entries[i];
        ListedRecord r;
        r.drive = drive;
        r.partition = partition;
        r.index = i;
        r.kind = e.kind;
        r.name = e.name;
        r.path = paths[static_cast<size_t>(i)];
        r.size = e.size;
        r.rating = e.rating;
        r.startCluster = e.startCluster;
        r.level = e.level;
        r.modified = EntryModified(e);
        records.push_back(std::move(r));
    }
    return records;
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
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", 1980u + (date >> 9),
                  (date >> 5) & 0x0Fu, date & 0x1Fu, time >> 11, (time >> 5) & 0x3Fu,
                  (time & 0x1Fu) * 2);
    return std::string(text);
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

void WriteListText(std::ostream& out, const std::vector<ListedRecord>& records) {
    const std::vector<std::string> header = {"INDEX",   "KIND",     "RATING", "SIZE",
                                             "CLUSTER", "MODIFIED", "PATH"};
    std::vector<std::vector<std::string>> rows;
    rows.reserve(records.size());
    for (const ListedRecord& r : records) rows.push_back(TextCells(r));
    std::vector<size_t> widths(header.size());
    for (size_t c = 0; c < header.size(); ++c) widths[c] = header[c].size();
    for (const auto& row : rows) {
        for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    }
    WriteRow(out, header, widths);
    for (const auto& row : rows) WriteRow(out, row, widths);
}

nlohmann::ordered_json ListJson(const std::vector<ListedRecord>& records, bool withDrive) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const ListedRecord& r : records) {
        nlohmann::ordered_json item;
        if (withDrive) {
            item["drive"] = std::string(1, r.drive);
            item["partition"] = r.partition;
        }
        item["index"] = r.index;
        item["kind"] = KindName(r.kind);
        item["name"] = r.name;
        item["path"] = r.path;
        item["size"] =
            r.IsFile() ? nlohmann::ordered_json(r.size) : nlohmann::ordered_json(nullptr);
        item["rating"] =
            r.IsFile() ? nlohmann::ordered_json(RatingText(r)) : nlohmann::ordered_json(nullptr);
        item["startCluster"] = r.startCluster;
        item["level"] = r.level;
        item["modified"] =
            r.modified ? nlohmann::ordered_json(*r.modified) : nlohmann::ordered_json(nullptr);
        list.push_back(std::move(item));
    }
    return list;
}

void WriteListCsv(std::ostream& out, const std::vector<ListedRecord>& records, bool withDrive) {
    WriteCsvLine(out, CsvHeader(withDrive));
    for (const ListedRecord& r : records) {
        std::vector<std::string> fields;
        if (withDrive) fields = {std::string(1, r.drive), std::to_string(r.partition)};
        const bool file = r.IsFile();
        for (std::string field :
             {std::to_string(r.index), KindName(r.kind), r.name, r.path,
              file ? std::to_string(r.size) : std::string(), file ? RatingText(r) : std::string(),
              std::to_string(r.startCluster), std::to_string(r.level),
              r.modified.value_or(std::string())}) {
            fields.push_back(std::move(field));
        }
        WriteCsvLine(out, fields);
    }
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}
