#include "ui/VolumeResults.h"

#include <type_traits>

#include "app/Document.h"
#include "exfat/ExfatVolume.h"
#include "fat/Fat32Volume.h"
#include "fat/FatVolume.h"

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

}  // namespace

VolumeResults CurrentResults(Document& document) {
    if (document.CurrentEntries() == nullptr) return {};
    return document.WithVolume(
        [&document](auto& volume) {
            using Volume = std::remove_cvref_t<decltype(volume)>;
            VolumeResults results{&volume.entries,        volume.foundCount,
                                  Volume::kFatType == 32, {},
                                  RefusalOf(volume),      volume.walkProgress.Stopped()};
            if (results.refusal.isEmpty())
                results.fileSystem = QString::fromStdString(document.CurrentVolumeType());
            return results;
        },
        [] { return VolumeResults{}; });
}
