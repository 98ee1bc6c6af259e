/*
 * Divides by 1024 until the value drops below 1024 or the units run out, then formats the original
 * byte count in the unit reached.
 */
#include "volume/HumanSize.h"

#include <array>
#include <cstdio>

std::string HumanSize(uint64_t bytes) {
    static constexpr std::array<const char*, 7> kUnits = {"B",   "KiB", "MiB", "GiB",
                                                          "TiB", "PiB", "EiB"};
    size_t unit = 0;
    uint64_t whole = bytes;
    while (whole >= 1024 && unit + 1 < kUnits.size()) {
        whole /= 1024;
        ++unit;
    }
    if (unit == 0) return std::to_string(bytes) + " B";
    // unit is at most 6, so the shift stays at 60 bits or less.
    const double scaled =
        static_cast<double>(bytes) / static_cast<double>(uint64_t{1} << (10 * unit));
    char text[32];
    // Truncated, not rounded, so that 1023.99 KiB stays below "1024 KiB" and 9.99 below "10".
    if (whole < 10) {
        // 1535 bytes scale to about 1.499; times ten and cut to 14, that prints as 1.4 KiB.
        std::snprintf(text, sizeof text, "%.1f %s",
                      static_cast<double>(static_cast<uint64_t>(scaled * 10)) / 10, kUnits[unit]);
    } else {
        std::snprintf(text, sizeof text, "%llu %s", static_cast<unsigned long long>(whole),
                      kUnits[unit]);
    }
    return text;
}
