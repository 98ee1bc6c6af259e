#pragma once

#include <ostream>

#include "volume/ReadExtents.h"

// Writes `domain` as a GNU ddrescue mapfile in which it is marked finished ('+') and the
// bytes between its ranges not tried ('?'): given to ddrescue as --domain-mapfile, it rescues
// those bytes of a dying card first, and nothing else.
void WriteDomainMapfile(std::ostream& out, const ReadExtents& domain);
