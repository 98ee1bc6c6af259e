// `varnel list -f dfxml`: the listed records as DFXML fileobjects.
#pragma once

#include <vector>

#include "recover/Dfxml.h"

struct ListedRecord;

// The fileobject of a listed record whose data lies in `runs`.
DfxmlFile DfxmlFileOf(const ListedRecord& record, std::vector<ByteRun> runs);
