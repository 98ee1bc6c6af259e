/*
 * Collects the byte ranges of the source that a recovery needs and writes them as a domain map.
 * The files' cluster runs become ranges of the source, rounded out to whole sectors, and the
 * ranges the scan asked the device for are added to them.
 */
#include "app/ScanDomain.h"

#include <algorithm>
#include <ostream>

#include "app/Document.h"
#include "recover/ByteRuns.h"
#include "recover/RecoverRunReport.h"
#include "recover/RecoverSource.h"
#include "scan/EntryPaths.h"
#include "scan/FoundEntryArray.h"
#include "volume/DomainMapfile.h"
#include "volume/DriveTable.h"
#include "volume/RawDisk.h"
#include "volume/ReadExtents.h"

namespace {

// Rounds on source positions, with the drive's offset already added. With 512-byte sectors, offset
// 0 and a run of 100 bytes at 1000, the range is 512 to 1536.
void AddFileToDomain(ReadExtents& domain, RecoverSource& source, const FoundEntry& entry,
                     const ClusterGeometry& geometry, uint64_t driveOffset) {
    // At least 1, since the rounding divides by it.
    const uint64_t sector = std::max<uint64_t>(geometry.bytesPerSector, 1);
    for (const ByteRun& run : ByteRunsOf(source.LayoutRuns(entry), entry.size, geometry)) {
        const uint64_t first = (driveOffset + run.volumeOffset) / sector * sector;
        const uint64_t end =
            (driveOffset + run.volumeOffset + run.length + sector - 1) / sector * sector;
        domain.Add(first, end - first);
    }
}

}  // namespace

void AddScanToDomain(ReadExtents& domain, Document& document, const std::vector<int>* indices) {
    const FoundEntryArray* entries = document.CurrentEntries();
    if (entries == nullptr || document.device == nullptr) return;
    const DriveBinding* binding = document.driveTable.Find(document.driveLetter);
    const uint64_t offset = binding != nullptr ? binding->offset : 0;
    RecoverSource& source = document.Source();
    const ClusterGeometry geometry = source.Geometry();
    const auto add = [&](int index) {
        // Index 0 and indices outside the array are skipped, so a caller's list need not be
        // filtered first.
        if (index <= 0 || index >= entries->GetSize()) return;
        const FoundEntry& entry = (*entries)[index];
        if (IsListedRecord(*entries, index) && entry.kind == KIND_FILE)
            AddFileToDomain(domain, source, entry, geometry, offset);
    };
    if (indices != nullptr) {
        for (const int index : *indices) add(index);
    } else {
        for (int index = 1; index < entries->GetSize(); ++index) add(index);
    }
    // Added in full even when `indices` narrows the files, because the scan itself needs these
    // ranges again.
    if (const ReadExtents* asked = document.device->Asked(document.driveLetter)) domain.Add(*asked);
}

// Without a current scan the domain stays empty, and the file is written all the same.
bool SaveScanDomainMap(Document& document, const std::string& path, std::string& error,
                       const std::vector<int>* indices) {
    ReadExtents domain;
    AddScanToDomain(domain, document, indices);
    return WriteReportFile(
        path, [&](std::ostream& out) { WriteDomainMapfile(out, domain); }, error);
}
