/*
 * Writes a DFXML document piece by piece: text gathers in one buffer, which goes to the stream
 * when it grows large and once more at the end. The calls run from construction through
 * BeginVolume, Write for its files, and EndVolume, to a closing Finish. BeginVolume leaves the
 * volume's offset and partition number behind for the Write calls that follow. Free text passes
 * through XmlText, which checks UTF-8 sequence by sequence and escapes the ASCII characters.
 */
#include "recover/Dfxml.h"

#include <algorithm>
#include <ostream>
#include <string_view>

namespace {

constexpr std::string_view kFileIndent = "      ";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the UTF-8 sequence at `at`, 0 when the bytes there are not one.
size_t Utf8SequenceAt(const std::string& text, size_t at) {
    // Plain char may be signed, and bytes from 0x80 up would then compare as negative numbers.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    uint32_t code = 0;
    if (lead < 0x80) return 1;
    // C0 and C1 could only begin overlong forms, so they fall through to 0 along with stray
    // continuation bytes. For C3 A9 the lead gives 3, and the loop makes it 3 << 6 | 0x29 = 0xE9.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid, which also keeps the loop below
    // inside the string.
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0u) != 0x80) return 0;
        code = code << 6 | (byte(at + i) & 0x3Fu);
    }
    // E0 80 AF decodes to 0x2F, which fits in one byte, so it is refused as overlong. Two-byte
    // forms need no such test because their lead already starts at C2.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // XML 1.0 admits neither U+FFFE nor U+FFFF.
    const bool nonCharacter = code == 0xFFFE || code == 0xFFFF;
    if (overlong || surrogate || nonCharacter || code > 0x10FFFF) return 0;
    return length;
}

// Both kinds of quote are escaped, so the result also fits inside an attribute whichever quote
// delimits it.
void AppendEscaped(std::string& out, char c) {
    switch (c) {
        case '&':
            out += "&amp;";
            return;
        case '<':
            out += "&lt;";
            return;
        case '>':
            out += "&gt;";
            return;
        case '"':
            out += "&quot;";
            return;
        case '\'':
            out += "&apos;";
            return;
        default:
            break;
    }
    // XML 1.0 has no way to write the other control characters, not even as references.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') {
        out += kReplacement;
        return;
    }
    out += c;
}

// Only the value is escaped; the name goes out as given and must already be a valid element name.
void Element(std::string& out, std::string_view indent, std::string_view name,
             const std::string& value) {
    out += indent;
    out += '<';
    out += name;
    out += '>';
    out += XmlText(value);
    out += "</";
    out += name;
    out += ">\n";
}

void OptionalElement(std::string& out, std::string_view indent, std::string_view name,
                     const std::optional<std::string>& value) {
    // An absent value leaves the element out, while a present but empty one still writes an empty
    // element.
    if (value) Element(out, indent, name, *value);
}

// A time element; a day without its time (FAT's access date) as midnight, to a day's precision.
void TimeElement(std::string& out, std::string_view name, const std::optional<std::string>& value) {
    if (!value) return;
    constexpr size_t kDateLength = 10;  // "2024-05-17"
    out += kFileIndent;
    out += '<';
    out += name;
    // The length alone tells a bare date from a full time. 86400 is the number of seconds in a
    // day.
    if (value->size() == kDateLength) {
        out += " prec='86400'>" + XmlText(*value) + "T00:00:00";
    } else {
        out += '>' + XmlText(*value);
    }
    out += "</";
    out += name;
    out += ">\n";
}

// Changes ASCII letters only, whatever the locale: "exFAT" becomes "exfat".
std::string LowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

}  // namespace

std::string XmlText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t length = Utf8SequenceAt(text, at);
        if (length == 0) {
            // Only one byte is skipped, so a valid character right after a broken sequence
            // survives: E2 82 41 gives two replacement characters and then "A".
            out += kReplacement;
            ++at;
        } else if (length == 1) {
            AppendEscaped(out, text[at++]);
        } else {
            out.append(text, at, length);
            at += length;
        }
    }
    return out;
}

// Nothing reaches the stream yet. Only a reference to it is kept, so it must outlive the writer.
DfxmlWriter::DfxmlWriter(std::ostream& out, const std::string& source,
                         const std::string& commandLine)
    : out_(out) {
    text_ += "<?xml version='1.0' encoding='UTF-8'?>\n";
    text_ += "<dfxml xmlns='http://www.forensicswiki.org/wiki/Category:Digital_Forensics_XML'\n";
    text_ += "       xmlns:dc='http://purl.org/dc/elements/1.1/'\n";
    // Declares the prefix that Write uses for its own elements; without it they would be unbound
    // for a namespace-aware parser.
    text_ += std::string("       xmlns:varnel='") + DFXML_VARNEL_NAMESPACE + "'\n";
    text_ += "       version='1.1.0'>\n";
    text_ += "  <metadata>\n    <dc:type>Deleted files found</dc:type>\n  </metadata>\n";
    text_ += "  <creator version='1.0'>\n";
    Element(text_, "    ", "program", "varnel");
    Element(text_, "    ", "version", VARNEL_VERSION);
    text_ += "    <execution_environment>\n";
    Element(text_, "      ", "command_line", commandLine);
    text_ += "    </execution_environment>\n  </creator>\n";
    text_ += "  <source>\n";
    Element(text_, "    ", "image_filename", source);
    text_ += "  </source>\n";
}

void DfxmlWriter::BeginVolume(const DfxmlVolume& volume) {
    // A volume still open is closed first, so volumes follow one another and never nest.
    if (inVolume_) EndVolume();
    inVolume_ = true;
    volumeOffset_ = volume.offset;
    partition_ = volume.partition;
    const std::string offset = std::to_string(volume.offset);
    text_ += "  <volume offset='" + offset + "'>\n";
    Element(text_, "    ", "partition_offset", offset);
    Element(text_, "    ", "sector_size", std::to_string(volume.sectorSize));
    Element(text_, "    ", "block_size", std::to_string(volume.blockSize));
    Element(text_, "    ", "ftype_str", LowerCase(volume.fileSystem));
    if (volume.partition != 0)
        Element(text_, "    ", "partition", std::to_string(volume.partition));
}

void DfxmlWriter::Write(const DfxmlFile& file) {
    std::string& out = text_;
    out += "    <fileobject>\n";
    Element(out, kFileIndent, "filename", file.path);
    if (partition_ != 0) Element(out, kFileIndent, "partition", std::to_string(partition_));
    Element(out, kFileIndent, "id", std::to_string(file.index));
    Element(out, kFileIndent, "name_type", file.directory ? "d" : "r");
    // Tests whether a size is known, not its value, so an empty file still gets a filesize of 0.
    if (file.size) Element(out, kFileIndent, "filesize", std::to_string(*file.size));
    Element(out, kFileIndent, "alloc", file.allocated ? "1" : "0");
    Element(out, kFileIndent, "unalloc", file.allocated ? "0" : "1");
    TimeElement(out, "mtime", file.modified);
    TimeElement(out, "atime", file.accessed);
    TimeElement(out, "crtime", file.created);
    if (!file.runs.empty()) {
        out += std::string(kFileIndent) + "<byte_runs>\n";
        // Run offsets count from the volume's start, and img_offset adds the volume's place in the
        // source: a run at 16384 in a volume at 1048576 gives 1064960.
        for (const ByteRun& run : file.runs) {
            out += std::string(kFileIndent) + "  <byte_run file_offset='" +
                   std::to_string(run.fileOffset) + "' fs_offset='" +
                   std::to_string(run.volumeOffset) + "' img_offset='" +
                   std::to_string(volumeOffset_ + run.volumeOffset) + "' len='" +
                   std::to_string(run.length) + "'/>\n";
        }
        out += std::string(kFileIndent) + "</byte_runs>\n";
    }
    if (!file.sha256.empty()) {
        out += std::string(kFileIndent) + "<hashdigest type='sha256'>" + file.sha256 +
               "</hashdigest>\n";
    }
    Element(out, kFileIndent, "varnel:startCluster", std::to_string(file.startCluster));
    if (!file.rating.empty()) Element(out, kFileIndent, "varnel:rating", file.rating);
    if (!file.ratingReason.empty()) Element(out, kFileIndent, "varnel:reason", file.ratingReason);
    OptionalElement(out, kFileIndent, "varnel:firstCharFrom", file.firstCharFrom);
    if (!file.result.empty()) Element(out, kFileIndent, "varnel:result", file.result);
    if (!file.unreadable.empty()) {
        // The sectors are the source's, as ddrescue and a hex viewer count them.
        out += std::string(kFileIndent) + "<varnel:unreadable>\n";
        // These sectors already count from the start of the source, so volumeOffset_ is not added
        // here as it is for the byte runs. Sector 2048 of 512 bytes gives an img_offset of
        // 1048576.
        for (const UnreadableRange& range : file.unreadable) {
            out += std::string(kFileIndent) + "  <varnel:range file_offset='" +
                   std::to_string(range.fileOffset) + "' len='" + std::to_string(range.bytes) +
                   "' img_offset='" + std::to_string(range.sourceSector * range.sectorSize) +
                   "' sector='" + std::to_string(range.sourceSector) + "' sectors='" +
                   std::to_string(range.sectors) + "'/>\n";
        }
        out += std::string(kFileIndent) + "</varnel:unreadable>\n";
    }
    out += "    </fileobject>\n";
    // Checked only after a whole fileobject, so the buffer can pass 64 KiB by the length of the
    // last one.
    if (out.size() >= 64 * 1024) Flush();
}

void DfxmlWriter::EndVolume() {
    // Makes a second call harmless, so Finish can call this whether or not the caller already
    // closed the volume.
    if (!inVolume_) return;
    inVolume_ = false;
    text_ += "  </volume>\n";
}

// Must come last: it closes the root element and sends whatever is still below the flush
// threshold.
void DfxmlWriter::Finish() {
    EndVolume();
    text_ += "</dfxml>\n";
    Flush();
}

void DfxmlWriter::Flush() {
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    // Emptying the buffer keeps the next flush from writing the same text again.
    text_.clear();
}
