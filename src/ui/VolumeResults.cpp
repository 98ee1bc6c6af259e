#include "ui/VolumeResults.h"

#include <type_traits>

#include "app/CDaoViewDoc.h"
#include "volume/Fat32Volume.h"
#include "volume/FatVolume.h"

VolumeResults CurrentResults(CDaoViewDoc& document) {
    if (document.CurrentEntries() == nullptr) return {};
    return document.WithVolume(
        [](auto& volume) {
            using Volume = std::remove_cvref_t<decltype(volume)>;
            return VolumeResults{&volume.entries, volume.foundCount, Volume::kFatType == 32};
        },
        [] { return VolumeResults{}; });
}
