/*
 * Turns ranges into mapfile text in one pass, filling the gap before each with a '?' area; bytes
 * past the last range get no line. The ranges must come in ascending order.
 */
#include "volume/DomainMapfile.h"

#include <cinttypes>
#include <cstdio>

namespace {

void WriteArea(std::ostream& out, uint64_t pos, uint64_t size, char status) {
    char line[64];
    std::snprintf(line, sizeof line, "0x%08" PRIX64 "  0x%08" PRIX64 "  %c\n", pos, size, status);
    out << line;
}

}  // namespace

void WriteDomainMapfile(std::ostream& out, const ReadExtents& domain) {
    out << "# Domain mapfile written by varnel: what its scan read and what the deleted files\n"
           "# occupy. Use as ddrescue --domain-mapfile=FILE to rescue those bytes first.\n"
           "# current_pos  current_status  current_pass\n"
           "0x00000000     +               1\n"
           "#      pos        size  status\n";
    uint64_t at = 0;
    for (const auto& [start, end] : domain.Ranges()) {
        // A first range 0x200 to 0x400 gives '?' at 0, size 0x200; one starting at 0 has no gap.
        if (start > at) WriteArea(out, at, start - at, '?');
        WriteArea(out, start, end - start, '+');
        at = end;
    }
}
