#pragma once

#include <cstddef>
#include <cstdint>

// Whether a JPEG's bytes decode from their first to their last: every scan's entropy-coded data
// read through libjpeg-turbo, which warns where the data stops being a valid Huffman stream
// (a code no table holds, a marker where data belongs, restart markers out of order, bytes
// after the end of image missing). The markers alone say where a file ends; only the decoded
// stream says that the clusters between hold the photo's own data, and where they stop doing
// so, which is where a fragmented photo's first piece ends.
struct JpegDecode {
    bool whole = false;    // decoded to its end of image without a warning
    uint64_t decoded = 0;  // the bytes read before the first warning or error (all when whole)
};

JpegDecode DecodeJpeg(const uint8_t* bytes, size_t length);
