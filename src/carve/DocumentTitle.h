#pragma once

#include <cstdint>
#include <string>

#include "carve/CarveBytes.h"

// A document's title as its own metadata gives it, for the name of the carved file. Each
// reads the little of the structure that holds it, never the whole document's content.
// Empty where the document names no title.

// The /Title of the PDF's Info dictionary (the last trailer's /Info names it); where that
// object cannot be read (it lies in a compressed object stream), the dc:title of the XMP
// metadata where that stream is not compressed. A title the Info dictionary leaves out is
// none, whatever the XMP says.
std::string PdfTitle(CarveReader& r, uint64_t length);

// The dc:title of an Office document's docProps/core.xml or an ODF document's meta.xml:
// that one member is found through the central directory and inflated (zlib), up to the
// first 64 KiB of its text.
std::string ZipDocumentTitle(CarveReader& r, uint64_t length, const std::string& extension);
