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

// What the bytes that begin a file are, for a file whose name promises `promised`
// (CONTENT_TYPE_NONE: whatever they are). Every type has a start its format requires, told
// from the bytes alone; libmagic is asked at most once, and only about bytes that have the
// start of one of the types: random or reused bytes cost a few comparisons.
struct HeadType {
    bool beginsAsPromised = false;  // always true when nothing was promised
    int found = CONTENT_TYPE_NONE;  // the type they are of, where libmagic names one
};
HeadType TypeOfHead(int promised, const uint8_t* head, size_t length);

// The type of the bytes that begin a file, as libmagic tells it; CONTENT_TYPE_NONE when it
// names none of the table's types (or libmagic is not available).
int ContentTypeOfBytes(const uint8_t* head, size_t length);

// Whether the first bytes of a file are of `type`: they have the start its format requires,
// and libmagic names the type, or they have a start it misses (an MP3 that begins with its
// ID3 tag). Bytes without the start are never shown to libmagic.
bool BeginsAs(int type, const uint8_t* head, size_t length);

// How many times libmagic was asked in this process: what the content checks cost.
uint64_t ContentTypeQueries();

// Whether the last bytes of a file carry the end mark of `type` (a JPEG ends FF D9, a PNG with
// its IEND chunk, a PDF with %%EOF, a ZIP with its end record, a GIF with 3B); true for types
// without one. `tail` holds the file's last `length` bytes.
bool EndsAs(int type, const uint8_t* tail, size_t length);

// Whether `type` has an end mark for EndsAs to look for.
bool HasEndMark(int type);

// How many of a file's last bytes EndsAs looks at.
inline constexpr size_t CONTENT_TAIL_BYTES = 1024;
// How many of a file's first bytes the type is told from.
inline constexpr size_t CONTENT_HEAD_BYTES = 4096;

// "a JPEG", "a ZIP archive": for "content is not a JPEG".
std::string ContentTypeText(int type);
