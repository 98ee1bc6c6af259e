/*
 * Names, type folders and times for carved files. A title in the content wins over its date and
 * model, and the cluster number is used when it has neither; the namer then numbers repeats
 * against every name it has given out.
 */
#include "scan/CarvedNames.h"

#include <cctype>
#include <cstdio>

namespace {

std::string BaseName(uint32_t cluster, const CarvedContent& c) {
    if (!c.title.empty()) return c.title;
    if (!c.HasDate()) return "file_" + std::to_string(cluster);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d.%02d.%02d", c.year, c.month, c.day,
                  c.hour, c.minute, c.second);
    std::string base = text;
    if (!c.model.empty()) base += " " + c.model;
    return base;
}

}  // namespace

std::string CarvedNamer::NameFor(uint32_t cluster, const std::string& extension,
                                 const CarvedContent& content) {
    const std::string base = BaseName(cluster, content);
    std::string name = base + "." + extension;
    // A failed insert means the name is taken, so the second "file_7.jpg" becomes "file_7
    // (2).jpg".
    for (int n = 2; !taken_.insert(name).second; ++n)
        name = base + " (" + std::to_string(n) + ")." + extension;
    return name;
}

std::string CarvedTypeName(const std::string& extension) {
    std::string type;
    // toupper needs a non-negative value, hence the unsigned char.
    for (unsigned char c : extension) type += static_cast<char>(std::toupper(c));
    return type;
}

EntryTime CarvedTime(const CarvedContent& c) {
    EntryTime t;
    if (!c.HasDate()) return t;
    // FAT packing: 2024-08-08 gives 44 << 9 | 8 << 5 | 8 = 22792.
    t.date = static_cast<uint16_t>((c.year - 1980) << 9 | c.month << 5 | c.day);
    t.time = static_cast<uint16_t>(c.hour << 11 | c.minute << 5 | c.second / 2);
    // The time field counts two-second steps, so an odd second is kept here as 100.
    t.centiseconds = static_cast<uint8_t>(c.second % 2 * 100);
    return t;
}
