#pragma once

#include <string>

#include "carve/CarveBytes.h"
#include "carve/CarvedFile.h"

// What a carved file's content says of itself, for its name and its date: a photo's EXIF
// date and time of shooting and the camera's model. Empty where the content says nothing.
struct CarvedContent {
    int year = 0;  // 0: no date
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::string model;  // "Canon EOS 80D"

    bool HasDate() const { return year != 0; }
};

// Read from the file's first bytes (the EXIF block of a JPEG lies in its first cluster or
// two), through libexif.
CarvedContent ReadCarvedContent(CarveFormat format, CarveBytes& bytes);
