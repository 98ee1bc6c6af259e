#include "ui/VolumeResults.h"

#include <type_traits>

#include "app/CDaoViewDoc.h"
#include "volume/ExfatVolume.h"
#include "volume/Fat32Volume.h"
#include "volume/FatVolume.h"

namespace {

template <class Volume>
QString RefusalOf(const Volume& volume) {
    if (volume.lockResult != 0) return QStringLiteral("the drive cannot be opened");
    if (volume.bootSectorFailed != 0) return QStringLiteral("its boot sector cannot be read");
    if (volume.bootSectorInvalid != 0) return QStringLiteral("no valid FAT boot sector");
    if constexpr (requires { volume.fatFailed; }) {
        if (volume.fatFailed != 0) return QStringLiteral("its FAT cannot be read");
    }
    return {};
}

template <class Volume>
QString FileSystemOf(const Volume& volume) {
    if (Volume::kFatType == 32) return QStringLiteral("FAT32");
    if constexpr (requires { volume.isFat12; }) {
        if (volume.isFat12 != 0) return QStringLiteral("FAT12");
    }
    return QStringLiteral("FAT16");
}

}  // namespace

VolumeResults CurrentResults(CDaoViewDoc& document) {
    if (document.CurrentEntries() == nullptr) return {};
    return document.WithVolume(
        [](auto& volume) {
            using Volume = std::remove_cvref_t<decltype(volume)>;
            VolumeResults results{
                &volume.entries, volume.foundCount, Volume::kFatType == 32, {}, RefusalOf(volume)};
            if (results.refusal.isEmpty()) results.fileSystem = FileSystemOf(volume);
            return results;
        },
        [] { return VolumeResults{}; });
}
