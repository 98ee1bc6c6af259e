/*
 * Files the first letter of each known name under the shape of the rest of that name, both
 * upper-cased, so that case alone never sets two names of a directory apart.
 */
#include "scan/NameEvidence.h"

#include "scan/FoundEntry.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = Upper(c);
    return upper;
}

}  // namespace

uint32_t DirectoryKeyOf(const FoundEntry& record) {
    return record.inRootRegion != 0 ? ROOT_REGION_KEY : record.dirStartCluster;
}

std::string NameShape(std::string_view name) {
    if (name.size() < 2) return {};
    std::string shape;
    for (char c : name.substr(1)) {
        // Where char is signed, bytes above 0x7F are negative and fail the first test; where it is
        // unsigned, they fail the second.
        if (c < 0x20 || c > 0x7E) return {};
        shape += IsDigit(c) ? '#' : Upper(c);
    }
    return shape;
}

void NoteKnownName(DirectoryNames& directory, std::string_view name) {
    // A leading '?' stands for a letter already lost and would otherwise be filed as a candidate
    // itself.
    if (name.empty() || name[0] == '?') return;
    directory.names.insert(Upper(name));
    const std::string shape = NameShape(name);
    if (!shape.empty()) directory.lettersByShape[shape].insert(Upper(name[0]));
}

bool IsCameraFolderName(std::string_view name) {
    constexpr size_t kLength = 8;
    if (name.size() != kLength) return false;
    // A leading '0' is refused, since 099 lies below 100.
    if (!(name[0] == '?' || (name[0] >= '1' && name[0] <= '9'))) return false;
    if (!IsDigit(name[1]) || !IsDigit(name[2])) return false;
    for (char c : name.substr(3)) {
        if (!(IsDigit(c) || (c >= 'A' && c <= 'Z') || c == '_')) return false;
    }
    return true;
}
