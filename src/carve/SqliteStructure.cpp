#include "carve/FormatWalks.h"

// A database is its pages: the header gives their size and, when the count is known to be
// current (the version-valid-for number equals the change counter), how many there are.

CarvedFile WalkSqlite(CarveReader& r) {
    uint16_t pageSize = 0;
    uint32_t changes = 0, pages = 0, validFor = 0;
    if (!r.Be16(16, pageSize) || !r.Be32(24, changes) || !r.Be32(28, pages) ||
        !r.Be32(92, validFor))
        return NotAFile();
    const uint32_t bytes = pageSize == 1 ? 65536 : pageSize;
    if (bytes < 512 || (bytes & (bytes - 1)) != 0 || pages == 0 || changes != validFor)
        return NotAFile();
    return SizedFile(r, uint64_t{bytes} * pages, 100, "sqlite");
}
