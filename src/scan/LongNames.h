#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class OemCodePage;

// The 8.3 display name of a directory entry: base, then '.' and the extension when there is
// one, each converted from the OEM code page to UTF-8, trailing blanks dropped. A base or
// extension that byte 0x0C marks as lower case is shown in lower case, as Windows and Linux
// show it; otherwise the case is kept.
std::string FormatShortName(const uint8_t* entry, const OemCodePage& codePage);

// The checksum of the 11 short-name bytes that long-name slots carry in byte 13.
uint8_t LongNameChecksum(const uint8_t* name11);

// Collects the long name from the slots in front of the entry at `offset` of `buffer` (nearest
// slot first, at most 10 slots, each with byte 13 equal to `checksum`). Returns false and
// leaves `text` empty when no text was found.
bool AssembleLongName(const uint8_t* buffer, size_t offset, uint8_t checksum,
                      const OemCodePage& codePage, std::string& text);

// The three naming rules of the walk. `buffer` holds the whole directory and `offset` is the
// byte offset of the entry in it; slots are looked for in front of the entry.
//
// A deleted entry has lost the first byte of its short name. It is guessed from the first
// character of the long name in the slot in front, in every form a FAT driver may have stored
// it (as it is, upper-cased in Unicode, as its base letter, or '_'), and the slot's checksum
// decides which guess, if any, is right. A driver whose short alias does not derive from the
// long name matches none of them; the one byte that the checksum then implies is taken when
// the slots hold one whole name and the byte can begin a short name. Without a match the name
// begins with '?'.
//
// A live directory takes its slots by their sequence numbers alone. Its name never grows past
// what a record holds (FOUND_NAME_SIZE - 1 bytes, cut between characters), and slots without
// any text leave it its short name.
std::string NameDeletedEntry(const uint8_t* buffer, size_t offset, bool longNames,
                             const OemCodePage& codePage);
std::string NameFileOfDeletedDirectory(const uint8_t* buffer, size_t offset, bool longNames,
                                       const OemCodePage& codePage);
std::string NameLiveDirectory(const uint8_t* buffer, size_t offset, const OemCodePage& codePage);
