// The scanned volume as a DFXML listing or report describes it.
#pragma once

#include "recover/Dfxml.h"

class Document;

// Offset and partition of the document's current drive, its sector and cluster sizes and its
// file system name: the same volume element whichever front end writes it.
DfxmlVolume ScannedDfxmlVolume(const Document& doc);
