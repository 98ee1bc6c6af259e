#include "scan/BlankEntry.h"

#include <cstring>

FoundEntry MakeBlankEntry() {
    FoundEntry blank{};
    blank.startCluster = 0;
    blank.firstSector = UNUSED_SECTOR;
    blank.size = UNUSED_FIELD;
    std::strcpy(blank.sizeText, "xxxxxxxxxx");
    blank.kind = KIND_BLANK;
    blank.dirFirstSector = UNUSED_FIELD;
    blank.dirStartCluster = UNUSED_FIELD;
    return blank;
}
