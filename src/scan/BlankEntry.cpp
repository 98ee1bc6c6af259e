#include "scan/BlankEntry.h"

#include <cstring>

FoundEntry MakeBlankEntry() {
    FoundEntry blank{};
    blank.startCluster = 0;
    blank.firstSector = 123456789;
    blank.size = 42;
    std::strcpy(blank.sizeText, "xxxxxxxxxx");
    blank.kind = KIND_BLANK;
    blank.dirFirstSector = 42;
    blank.dirStartCluster = 42;
    return blank;
}
