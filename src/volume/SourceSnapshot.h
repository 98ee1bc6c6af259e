#pragma once

#include <array>
#include <cstdint>

struct DriveBinding;

// What a drive's source looked like when a scan began: its size and the volume's boot
// sector. A source that was swapped, truncated or rewritten while the scan read it gives a
// result that belongs to no disk; comparing the snapshots at the end tells.
struct SourceSnapshot {
    bool taken = false;  // the source could be opened and its boot sector read
    uint64_t size = 0;
    std::array<uint8_t, 512> bootSector{};

    bool operator==(const SourceSnapshot&) const = default;
};

SourceSnapshot TakeSourceSnapshot(const DriveBinding& binding);
