#pragma once

#include <cstddef>

// A part of a read request that its reader looks at, in bytes from the request's first byte.
struct RequestPart {
    size_t offset = 0;
    size_t length = 0;
};
