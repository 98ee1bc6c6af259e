#pragma once

#include <string>
#include <string_view>

// The small text decodings that a document's own metadata needs before it can name a file:
// an XML element's text, a PDF string, and the result made safe as a file name.

// The text of the first element `name` ("dc:title") in `xml`, its entities decoded and its
// white space collapsed; where the element holds an XMP list (rdf:Alt, rdf:Seq), the text of
// its first item. Empty where there is no such element.
std::string XmlElementText(std::string_view xml, std::string_view name);

// The PDF string that `from` begins with (after white space): a literal "(...)" with its
// escapes and nested brackets, or a hexadecimal "<...>", as UTF-8: UTF-16BE where it begins
// with the byte order mark, UTF-8 where it begins with that one, else PDFDocEncoding (read as
// Latin-1, whose printable characters it shares). Empty where no string begins there.
std::string PdfStringText(std::string_view from);

// `text` as a file name can hold it on every file system a recovery may be written to: no
// control characters, none of / \ : * ? " < > |, white space collapsed, no dots or spaces at
// either end, invalid UTF-8 left out, and at most `maxBytes` bytes (cut between characters).
std::string FileNameSafe(std::string_view text, size_t maxBytes = 120);
