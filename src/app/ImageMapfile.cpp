/*
 * Finds the mapfile lying beside an image and binds a loaded one to the image's drives. The search
 * only returns a path; reading and checking the map is left to AttachRescueMap.
 */
#include "app/ImageMapfile.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "volume/DriveLetters.h"
#include "volume/DriveTable.h"
#include "volume/RescueMap.h"

namespace fs = std::filesystem;

std::string MapfileBeside(const std::string& image) {
    const fs::path path(image);
    // For "card.img" the order is card.img.map, card.img.mapfile, card.map, card.mapfile, and the
    // first regular file wins.
    std::vector<fs::path> candidates = {path.string() + ".map", path.string() + ".mapfile"};
    if (path.has_extension()) {
        candidates.push_back(fs::path(path).replace_extension(".map"));
        candidates.push_back(fs::path(path).replace_extension(".mapfile"));
    }
    for (const fs::path& candidate : candidates) {
        // With an error code the lookup does not throw on a file system error; that candidate is
        // passed over.
        std::error_code error;
        if (fs::is_regular_file(candidate, error)) return candidate.string();
    }
    return {};
}

bool AttachRescueMap(DriveTable& table, const std::vector<char>& letters,
                     const std::string& mapfile, std::string& error) {
    auto map = std::make_shared<RescueMap>();
    if (!map->Load(mapfile, error)) return false;
    // Every letter is checked before one is bound, so a refusal leaves the table unchanged.
    for (const char letter : letters) {
        const DriveBinding& drive = table.drives[DriveIndexOf(letter)];
        if (drive.blockDevice) {
            error =
                "a ddrescue mapfile goes with the image that ddrescue wrote, not with the "
                "device " +
                drive.sourcePath;
            return false;
        }
    }
    for (const char letter : letters) table.drives[DriveIndexOf(letter)].rescueMap = map;
    return true;
}
