#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The common file types whose bytes say what they are: what a name's extension promises, what
// libmagic makes of a file's first bytes, and the end marks libmagic does not look for.
//
// A type is a small number (an index into one table), 0 for none: records keep it in a byte.
inline constexpr int CONTENT_TYPE_NONE = 0;

// The type a file name promises by its extension (case ignored), or CONTENT_TYPE_NONE when
// the extension promises nothing checkable (text, unknown extensions, no extension).
int ContentTypeOfName(std::string_view name);

// The type of the bytes that begin a file, as libmagic tells it; CONTENT_TYPE_NONE when it
// names none of the table's types (or libmagic is not available).
int ContentTypeOfBytes(const uint8_t* head, size_t length);

// Whether the first bytes of a file are of `type`. Only libmagic's answer and a few hand-written
// starts it misses (an MP3 that begins with its ID3 tag) count.
bool BeginsAs(int type, const uint8_t* head, size_t length);

// Whether the last bytes of a file carry the end mark of `type` (a JPEG ends FF D9, a PNG with
// its IEND chunk, a PDF with %%EOF, a ZIP with its end record, a GIF with 3B); true for types
// without one. `tail` holds the file's last `length` bytes.
bool EndsAs(int type, const uint8_t* tail, size_t length);

// How many of a file's last bytes EndsAs looks at.
inline constexpr size_t CONTENT_TAIL_BYTES = 1024;
// How many of a file's first bytes the type is told from.
inline constexpr size_t CONTENT_HEAD_BYTES = 4096;

// "a JPEG", "a ZIP archive": for "content is not a JPEG".
std::string ContentTypeText(int type);
