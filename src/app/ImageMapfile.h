#pragma once

#include <string>
#include <vector>

class DriveTable;

// ddrescue's mapfile of an image it wrote, bound to the image's drives: the areas it did not
// rescue hold zeros in the image, so they count as unreadable and are never read as data.

// The mapfile beside `image`, as ddrescue users name it: IMAGE.map or IMAGE.mapfile, or the
// image's name with its extension replaced ("card.img" and "card.map", as in ddrescue's own
// examples). "" when there is none.
std::string MapfileBeside(const std::string& image);

// Reads `mapfile` and binds it to the drives `letters`: false with `error` set when it cannot
// be read or parsed, or when a drive is a block device (a map describes an image, not the
// card it was rescued from).
bool AttachRescueMap(DriveTable& table, const std::vector<char>& letters,
                     const std::string& mapfile, std::string& error);
