#include "app/ScanReport.h"

#include <type_traits>

#include "app/Document.h"

namespace {

template <class Volume>
std::string RefusalOf(const Volume& volume) {
    if (volume.lockResult != 0) return "the drive cannot be opened";
    if (volume.bootSectorFailed != 0) return "its boot sector cannot be read";
    if (volume.bootSectorInvalid != 0) return "no valid FAT boot sector";
    if constexpr (requires { volume.fatFailed; }) {
        if (volume.fatFailed != 0) return "its FAT cannot be read";
    }
    return {};
}

template <class Volume>
ScanReport ReportOf(Volume& volume) {
    ScanReport report;
    report.entries = &volume.entries;
    report.foundCount = volume.foundCount;
    report.deletedFileCount = volume.deletedFileCount;
    report.fileSystem = volume.FileSystemName();
    report.refusal = RefusalOf(volume);
    report.stopped = volume.walkProgress.Stopped();
    report.isFat32 = Volume::kFatType == Fat32Volume::kFatType;
    report.shortNames = Volume::kHasShortNames;
    report.bytesPerCluster = volume.bytesPerCluster;
    return report;
}

template <class Volume>
VolumeDescription DescriptionOf(Volume& volume) {
    VolumeDescription description;
    const uint32_t free = CountFreeClusters(volume);
    description.bytes = uint64_t{volume.totalSectors} * volume.bytesPerSector;
    description.freeBytes = uint64_t{free} * volume.bytesPerCluster;
    description.fields = VolumeFields(volume);
    description.fields.push_back(NumberField("freeClusters", free));
    description.fields.push_back(NumberField("fatCopiesDiffer", volume.fatCopiesDiffer));
    description.fields.push_back(NumberField("foundCount", volume.foundCount));
    description.fields.push_back(NumberField("deletedFileCount", volume.deletedFileCount));
    return description;
}

}  // namespace

ScanReport ReportScan(Document& document) {
    if (document.CurrentEntries() == nullptr) return {};
    return document.WithVolume([](auto& volume) { return ReportOf(volume); },
                               [] { return ScanReport{}; });
}

VolumeDescription DescribeVolume(Document& document) {
    if (document.CurrentEntries() == nullptr) return {};
    return document.WithVolume([](auto& volume) { return DescriptionOf(volume); },
                               [] { return VolumeDescription{}; });
}
