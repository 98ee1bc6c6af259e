/*
 * Turns the document's current volume and scan state into plain structures that do not depend on
 * the kind of volume. ReportScan and DescribeVolume first check that there are entries, then let
 * WithVolume pick the concrete volume type, for which the templates here are instantiated.
 */
#include "app/ScanReport.h"

#include <type_traits>

#include "app/AnyVolume.h"

namespace {

// The first flag set decides: opening comes before the boot sector, and that before the FAT, since
// a later step means nothing once an earlier one failed.
template <class Volume>
std::string RefusalOf(const Volume& volume) {
    if (volume.lockResult != 0) return "the drive cannot be opened";
    if (volume.bootSectorFailed != 0) return "its boot sector cannot be read";
    if (volume.bootSectorInvalid != 0) return "no valid FAT boot sector";
    // Lets volume kinds without a fatFailed member compile; for them the FAT is not asked about.
    if constexpr (requires { volume.fatFailed; }) {
        if (volume.fatFailed != 0) return "its FAT cannot be read";
    }
    return {};
}

// The report points into `scan` and copies none of its lists, so it must not be used after that
// scan state is gone or replaced.
template <class Volume>
ScanReport ReportOf(Volume& volume, ScanState& scan) {
    ScanReport report;
    report.entries = &scan.entries;
    report.parents = &scan.parents;
    report.sections = &scan.sections;
    report.foundCount = scan.foundCount;
    report.deletedFileCount = scan.deletedFileCount;
    report.fileSystem = volume.FileSystemName();
    report.refusal = RefusalOf(volume);
    report.stopped = scan.walkProgress.Stopped();
    report.searchStopped = scan.searchStopped;
    report.complete = scan.request.completeScan;
    report.unreadableDirectories = &scan.unreadableDirectories;
    report.isFat32 = Volume::kFatType == Fat32Volume::kFatType;
    report.shortNames = Volume::kHasShortNames;
    report.bytesPerCluster = volume.bytesPerCluster;
    return report;
}

template <class Volume>
VolumeDescription DescriptionOf(Volume& volume, const ScanState& scan) {
    VolumeDescription description;
    const uint32_t free = CountFreeClusters(volume);
    // Widened before multiplying: 16777216 sectors of 512 bytes make 8 GiB, more than 32 bits
    // hold.
    description.bytes = uint64_t{volume.totalSectors} * volume.bytesPerSector;
    description.freeBytes = uint64_t{free} * volume.bytesPerCluster;
    description.fields = VolumeFields(volume);
    description.fields.push_back(NumberField("freeClusters", free));
    description.fields.push_back(NumberField("fatCopiesDiffer", volume.fatCopiesDiffer));
    description.fields.push_back(NumberField("foundCount", scan.foundCount));
    description.fields.push_back(NumberField("deletedFileCount", scan.deletedFileCount));
    return description;
}

}  // namespace

ScanReport ReportScan(Document& document) {
    if (document.CurrentEntries() == nullptr) return {};
    // Scanned() is dereferenced unchecked, so the test for entries above has to stay first.
    ScanState& scan = *document.Scanned();
    return document.WithVolume([&scan](auto& volume) { return ReportOf(volume, scan); },
                               [] { return ScanReport{}; });
}

VolumeDescription DescribeVolume(Document& document) {
    if (document.CurrentEntries() == nullptr) return {};
    const ScanState& scan = *document.Scanned();
    return document.WithVolume([&scan](auto& volume) { return DescriptionOf(volume, scan); },
                               [] { return VolumeDescription{}; });
}
