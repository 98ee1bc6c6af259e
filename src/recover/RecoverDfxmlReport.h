// The report of a recovery run as DFXML, for forensic tools.
#pragma once

#include <ostream>

#include "recover/ByteRuns.h"
#include "recover/Dfxml.h"
#include "recover/RecoverRunReport.h"

// One fileobject per file the run tried: its source path, size, times, the byte runs read
// for it, the SHA-256 of what was written, its rating with the reason and what became of it
// (varnel:result). The volume is the scanned one; the header's source and command line are
// the document's.
void WriteRecoverDfxml(std::ostream& out, const RecoverReportHeader& header,
                       const DfxmlVolume& volume, const ClusterGeometry& geometry,
                       const RecoverPlanRun& run, const FoundEntryArray& entries);
