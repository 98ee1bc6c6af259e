#pragma once

#include <cstdint>
#include <string>

#include "scan/FoundEntry.h"

// A listing reads only the first bytes of a typed file, and its last ones where they lie near
// a read it makes anyway; where it could not look at a file's end, recovery, which reads the
// whole file, looks at the end of what it wrote for the mark the type ends with.
enum class EndCheck : uint8_t { NotChecked, Marked, Unmarked };

struct EndCheckVerdict {
    EndCheck check = EndCheck::NotChecked;
    uint8_t contentType = 0;  // the type the name promises
};

// Checks the end of the file `name` in `dirFd`, of `size` bytes, written whole for `entry`,
// when the listing left it unchecked.
EndCheckVerdict CheckWrittenEnd(int dirFd, const std::string& name, const FoundEntry& entry,
                                uint64_t size);

// "end checked: ends as a JPEG does", "end checked: does not end as a JPEG does"; "" when
// nothing was checked.
std::string EndCheckText(const EndCheckVerdict& verdict);
