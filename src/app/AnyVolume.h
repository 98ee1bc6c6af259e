#pragma once

#include <type_traits>
#include <variant>

#include "app/Document.h"
#include "exfat/ExfatVolume.h"
#include "fat/Fat32Volume.h"
#include "fat/FatVolume.h"

// The document's FatType() while it holds an exFAT volume (ExfatVolume::kFatType).
inline constexpr int EXFAT_FAT_TYPE = ExfatVolume::kFatType;

// One of the kinds of volume, or none: a new kind adds itself here. Kept out of Document.h so
// that a change to a kind rebuilds the core and not the front ends, which never see one.
struct AnyVolume : std::variant<std::monostate, FatVolume, Fat32Volume, ExfatVolume> {};

template <class Self, class F, class Otherwise>
decltype(auto) Document::WithVolumeOf(Self& self, F& f, Otherwise& otherwise) {
    using Result = decltype(otherwise());
    return std::visit(
        [&](auto& volume) -> Result {
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(volume)>, std::monostate>)
                return otherwise();
            else
                return f(volume);
        },
        *self.volume_);
}

template <class F, class Otherwise>
decltype(auto) Document::WithVolume(F&& f, Otherwise&& otherwise) {
    return WithVolumeOf(*this, f, otherwise);
}

template <class F, class Otherwise>
decltype(auto) Document::WithVolume(F&& f, Otherwise&& otherwise) const {
    return WithVolumeOf(*this, f, otherwise);
}

template <class Volume>
Volume* Document::VolumeAs() {
    return std::get_if<Volume>(volume_.get());
}

template <class Volume>
const Volume* Document::VolumeAs() const {
    return std::get_if<Volume>(volume_.get());
}
