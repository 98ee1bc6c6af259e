#pragma once

#include <string>
#include <vector>

class Document;
class ReadExtents;

// What a recovery from the scanned source needs, for a ddrescue domain mapfile: the byte
// ranges of the source the scan read (asked for, read or not) and the sectors of the found
// files, in whole sectors as the recovery reads them and ddrescue rescues them.

// Adds the document's current scan to `domain`: every found file, or those of `indices` when
// given.
void AddScanToDomain(ReadExtents& domain, Document& document,
                     const std::vector<int>* indices = nullptr);

// Writes the domain map of the current scan to `path`; false with `error` set when it cannot
// be written.
bool SaveScanDomainMap(Document& document, const std::string& path, std::string& error,
                       const std::vector<int>* indices = nullptr);
