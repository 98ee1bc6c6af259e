#pragma once

#include <cstdint>

class Document;

// How long the complete scan's search of the free space would take on the drive scanned last,
// from the pace at which a few MiB of it read now: offered with that time before the user
// starts it, so that a slow card does not take an hour unannounced.
struct SearchEstimate {
    bool known = false;  // a volume was scanned and its sample could be read
    uint64_t freeBytes = 0;
    uint64_t seconds = 0;
};

SearchEstimate EstimateSearch(Document& document);

// The seconds that reading `bytes` takes at the pace of `sampleBytes` read in `sampleSeconds`.
uint64_t SecondsToRead(uint64_t bytes, uint64_t sampleBytes, double sampleSeconds);
