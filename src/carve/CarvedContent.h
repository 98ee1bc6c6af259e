#pragma once

#include <string>

#include "carve/CarveBytes.h"
#include "carve/CarvedFile.h"

// What a carved file's content says of itself, for its name and its date: a photo's EXIF
// date and time of shooting and the camera's model, a document's title. Empty where the
// content says nothing.
struct CarvedContent {
    int year = 0;  // 0: no date
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::string model;  // "Canon EOS 80D"
    std::string title;  // "Quarterly report", safe as a file name

    bool HasDate() const { return year != 0; }
};

// Read from the file's bytes as its walk found them: a JPEG's EXIF block (in its first
// cluster or two) through libexif, a PDF's or an Office or ODF document's title from its
// metadata.
CarvedContent ReadCarvedContent(CarveFormat format, const CarvedFile& file, CarveBytes& bytes);
