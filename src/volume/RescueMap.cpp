/*
 * Turns a mapfile into a list of areas in ascending start order, then answers range queries by
 * summing the overlap of a request with the '+' areas. Load checks that order as it appends, and
 * the binary search in UnrescuedBytes depends on it. Rescued is the same sum compared with zero.
 */
#include "volume/RescueMap.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

// stoull throws on text without a number and on values past 64 bits, and the catch turns both into
// false. Comparing `used` with the length refuses trailing characters: "0x10" gives 16, "16k"
// fails.
bool ParseNumber(const std::string& text, uint64_t& value) {
    try {
        size_t used = 0;
        value = std::stoull(text, &used, 0);  // base 0: "0x" hex as ddrescue writes it
        return used == text.size();
    } catch (...) {
        return false;
    }
}

bool IsStatus(char c) {
    return c == '+' || c == '-' || c == '/' || c == '*' || c == '?';
}

}  // namespace

bool RescueMap::Load(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the mapfile " + path;
        return false;
    }
    areas_.clear();
    bool statusLineSeen = false;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') continue;
        std::istringstream fields(line);
        std::string pos, size, status;
        fields >> pos >> size >> status;
        if (!statusLineSeen) {
            statusLineSeen = true;  // current position and phase of the run that wrote it
            continue;
        }
        Area area;
        if (!ParseNumber(pos, area.pos) || !ParseNumber(size, area.size) || status.size() != 1 ||
            !IsStatus(status[0]) || (!areas_.empty() && area.pos < areas_.back().pos)) {
            error = path + ":" + std::to_string(number) + ": not a ddrescue mapfile line";
            return false;
        }
        area.status = status[0];
        areas_.push_back(area);
    }
    if (areas_.empty()) {
        error = path + ": no areas: not a ddrescue mapfile";
        return false;
    }
    return true;
}

uint64_t RescueMap::UnrescuedBytes(uint64_t offset, uint64_t size) const {
    const uint64_t end = offset + size;
    // The search finds the first area that ends after `offset`. With '+' 0-100, '-' 100-150 and
    // '+' 150-250, a request for 50 bytes at 120 starts at the second area; the third adds 170 -
    // 150 = 20, so 30 bytes are unrescued.
    auto it = std::upper_bound(areas_.begin(), areas_.end(), offset,
                               [](uint64_t at, const Area& a) { return at < a.pos + a.size; });
    uint64_t rescued = 0;
    for (; it != areas_.end() && it->pos < end; ++it)
        if (it->status == '+')
            rescued += std::min(end, it->pos + it->size) - std::max(offset, it->pos);
    return size - rescued;
}

bool RescueMap::Rescued(uint64_t offset, uint64_t size) const {
    // Bytes past the map's last area were never tried: they count as not rescued.
    return UnrescuedBytes(offset, size) == 0;
}
