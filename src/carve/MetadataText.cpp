/*
 * Turns raw metadata, either XML markup or a PDF string object, into plain UTF-8 text, and makes
 * text fit for use as a file name. The XML path finds an element, takes its content, strips the
 * tags, decodes the entities and collapses the white space. The PDF path first undoes the literal
 * or hexadecimal notation to get bytes, then picks a character encoding by the byte order mark
 * they begin with. The functions share no state, and input that can't be parsed gives an empty
 * string rather than an error.
 */
#include "carve/MetadataText.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The range of the code sets the number of bytes: 0xE9 becomes C3 A9, its top two bits in the lead
// byte and its low six in the next. Codes from 0x110000 up lie outside Unicode and append nothing.
void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x110000) {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// NUL counts as white space, as it does in PDF syntax.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

// "&amp;", "&#233;", "&#xE9;" as the characters they stand for; an unknown one as written.
std::string DecodeEntities(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t end = text[i] == '&' ? text.find(';', i) : std::string_view::npos;
        // An '&' with no ';' within ten characters is plain text. The limit also keeps numeric
        // codes short: at most seven hex or eight decimal digits fit.
        if (end == std::string_view::npos || end - i > 10) {
            out += text[i];
            continue;
        }
        const std::string_view name = text.substr(i + 1, end - i - 1);
        static constexpr std::pair<std::string_view, char> kNamed[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        bool known = false;
        for (const auto& [entity, c] : kNamed)
            if (name == entity) {
                out += c;
                known = true;
            }
        if (!known && name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string digits(name.substr(hex ? 2 : 1));
            char* stop = nullptr;
            const unsigned long code = std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
            // The digits must run to the end of the name, so "&#12z;" isn't taken for 12.
            known = !digits.empty() && *stop == '\0';
            if (known) AppendUtf8(out, static_cast<uint32_t>(code));
        }
        if (!known) {
            // Only the '&' is copied here; the later passes copy the rest of the name, so "&foo;"
            // comes out unchanged.
            out += text[i];
            continue;
        }
        // Continues after the ';', so decoded characters are never decoded again: "&amp;lt;" gives
        // "&lt;", not "<".
        i = end;
    }
    return out;
}

// The text between tags, the tags left out.
std::string WithoutTags(std::string_view xml) {
    std::string out;
    bool inTag = false;
    for (char c : xml) {
        if (c == '<') inTag = true;
        if (!inTag) out += c;
        if (c == '>') inTag = false;
    }
    return out;
}

// Turns each run of white space into one space and drops it at both ends.
std::string CollapseSpace(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (IsSpace(c)) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The start of element `name` at or after `from`: "<name" followed by '>', '/' or a space.
size_t FindElement(std::string_view xml, std::string_view name, size_t from) {
    for (size_t at = xml.find(name, from); at != std::string_view::npos;
         at = xml.find(name, at + 1)) {
        const size_t after = at + name.size();
        // The '<' must stand right before the name, which rules out closing tags, and the
        // character after it must end the name, so a search for "title" passes over "<titles>".
        if (at == 0 || xml[at - 1] != '<' || after >= xml.size()) continue;
        if (xml[after] == '>' || xml[after] == '/' || IsSpace(xml[after])) return at - 1;
    }
    return std::string_view::npos;
}

// The content of the element that starts at `at`, up to its closing tag.
std::string_view ElementContent(std::string_view xml, std::string_view name, size_t at) {
    const size_t open = xml.find('>', at);
    // A self-closing element has no content, and looking for its closing tag could run into a
    // later element.
    if (open == std::string_view::npos || xml[open - 1] == '/') return {};
    const std::string closing = "</" + std::string(name) + ">";
    const size_t close = xml.find(closing, open);
    if (close == std::string_view::npos) return {};
    return xml.substr(open + 1, close - open - 1);
}

// Reads a PDF literal string whose opening parenthesis is s[0]. Balanced inner parentheses belong
// to the text, so depth starts at 1 and only the one that brings it to 0 ends the string:
// "(a(b)c)" gives "a(b)c". Escaped parentheses are handled further down and never reach the count.
std::string LiteralBytes(std::string_view s) {
    std::string out;
    int depth = 1;
    for (size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '(') ++depth;
        if (c == ')' && --depth == 0) return out;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= s.size()) break;
        const char e = s[i];
        // The two strings run in parallel: the escape letter at index k of kFrom stands for the
        // character at index k of kTo.
        static constexpr std::string_view kFrom = "nrtbf()\\", kTo = "\n\r\t\b\f()\\";
        if (const size_t k = kFrom.find(e); k != std::string_view::npos) {
            out += kTo[k];
        } else if (e >= '0' && e <= '7') {
            // One to three octal digits make a byte: "\351" is 3*64 + 5*8 + 1 = 233, or 0xE9. The
            // digit loop stops one past the last digit, so i steps back for the outer loop's own
            // increment.
            int code = 0, n = 0;
            for (; n < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++n, ++i)
                code = code * 8 + (s[i] - '0');
            --i;
            out += static_cast<char>(code & 0xFF);
        } else if (e == '\r') {
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;  // a line continued
        } else if (e != '\n') {
            out += e;
        }
    }
    return {};  // not closed within what was read
}

// Reads a PDF hexadecimal string whose '<' is s[0]. White space between digits is ignored; another
// character, or no closing '>', gives an empty result.
std::string HexBytes(std::string_view s) {
    std::string out, digits;
    for (size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '>') {
            // A missing last digit counts as 0, so "<901FA>" gives the bytes 90 1F A0.
            if (digits.size() % 2 == 1) digits += '0';
            for (size_t k = 0; k < digits.size(); k += 2)
                out += static_cast<char>(std::strtoul(digits.substr(k, 2).c_str(), nullptr, 16));
            return out;
        }
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits += c;
        } else if (!IsSpace(c)) {
            return {};
        }
    }
    return {};
}

std::string Utf16BeText(std::string_view bytes) {
    std::string out;
    // Starts after the two-byte order mark; an odd byte at the end is ignored.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        uint32_t unit = static_cast<uint8_t>(bytes[i]) << 8 | static_cast<uint8_t>(bytes[i + 1]);
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            const uint32_t low =
                static_cast<uint8_t>(bytes[i + 2]) << 8 | static_cast<uint8_t>(bytes[i + 3]);
            if (low >= 0xDC00 && low < 0xE000) {
                // Each half of a surrogate pair carries ten bits: D83D DE00 gives 0x10000 + (0x3D
                // << 10) + 0x200 = 0x1F600.
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        // A surrogate still here has no partner and is dropped, as it has no UTF-8 form.
        if (unit < 0xD800 || unit >= 0xE000) AppendUtf8(out, unit);
    }
    return out;
}

std::string DocEncodingText(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes)
        if (c < 0x80 || c >= 0xA0) AppendUtf8(out, c);  // 0x80-0x9F differ from Latin-1
    return out;
}

// The length of the valid UTF-8 character at the start of `s`, 0 where none is.
size_t Utf8Length(std::string_view s) {
    // Reads s[0] unchecked, so `s` must not be empty.
    const auto b = static_cast<unsigned char>(s[0]);
    const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) return 0;
    return n;
}

}  // namespace

std::string XmlElementText(std::string_view xml, std::string_view name) {
    const size_t at = FindElement(xml, name, 0);
    if (at == std::string_view::npos) return {};
    std::string_view content = ElementContent(xml, name, at);
    // Where the element wraps its value in a list, only the first item is taken.
    if (const size_t item = FindElement(content, "rdf:li", 0); item != std::string_view::npos)
        content = ElementContent(content, "rdf:li", item);
    // Tags go before entities are decoded, or an escaped "&lt;b&gt;" in the text would be stripped
    // as a tag. Collapsing comes last to catch spaces that entities produce.
    return CollapseSpace(DecodeEntities(WithoutTags(content)));
}

std::string PdfStringText(std::string_view from) {
    size_t i = 0;
    while (i < from.size() && IsSpace(from[i])) ++i;
    if (i >= from.size()) return {};
    const std::string_view s = from.substr(i);
    std::string bytes;
    if (s[0] == '(') {
        // The bytes may hold UTF-16 at this point, so the encoding can be judged only after the
        // escapes are undone.
        bytes = LiteralBytes(s);
    } else if (s[0] == '<' && s.size() > 1 && s[1] != '<') {
        bytes = HexBytes(s);
    }
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') return Utf16BeText(bytes);
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return bytes.substr(3);
    return DocEncodingText(bytes);
}

// Bytes that form no UTF-8 character are dropped, while control and forbidden characters become
// spaces, so the words around them stay apart: "a/b: c." gives "a b c".
std::string FileNameSafe(std::string_view text, size_t maxBytes) {
    static constexpr std::string_view kForbidden = "/\\:*?\"<>|";
    std::string spaced;
    for (size_t i = 0; i < text.size();) {
        const size_t n = Utf8Length(text.substr(i));
        if (n == 0) {
            ++i;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        const bool blank =
            n == 1 && (c < 0x20 || c == 0x7F || kForbidden.find(text[i]) != std::string_view::npos);
        // Checked for a whole character at a time, so the limit never splits one. It counts bytes
        // before spaces collapse, and the result can therefore be shorter than maxBytes.
        if (spaced.size() + n > maxBytes) break;
        if (blank) {
            spaced += ' ';
        } else {
            spaced.append(text.substr(i, n));
        }
        i += n;
    }
    std::string safe = CollapseSpace(spaced);
    // Leading dots would hide the file on Unix and Windows strips trailing ones. Trimming after
    // the cut also removes a dot or space that the cut left at the end; a name of nothing else
    // comes back empty.
    const size_t first = safe.find_first_not_of(". ");
    if (first == std::string::npos) return {};
    const size_t last = safe.find_last_not_of(". ");
    return safe.substr(first, last - first + 1);
}
