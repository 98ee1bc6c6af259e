#pragma once

#include <string>

// Drive letters and the numbers that stand for them: the zero-based drive index of the drive
// table and the sector reads, and the one-based drive number of the drive queries and locks.
inline constexpr int DRIVE_LETTER_COUNT = 26;

constexpr bool IsDriveLetter(char letter) {
    return letter >= 'A' && letter <= 'Z';
}

constexpr int DriveIndexOf(char letter) {
    return letter - 'A';
}

constexpr int DriveNumberOf(char letter) {
    return letter - 'A' + 1;
}

// A one-based drive number as a letter; 0 when out of range.
constexpr char LetterOfDriveNumber(int driveNumber) {
    return driveNumber >= 1 && driveNumber <= DRIVE_LETTER_COUNT
               ? static_cast<char>('A' + driveNumber - 1)
               : 0;
}

// Splits "X=PATH" (--drive of both front ends) into the upper-case letter and the path. False
// unless X is an ASCII letter and PATH is not empty.
inline bool ParseDriveSpec(const std::string& spec, char& letter, std::string& path) {
    if (spec.size() < 3 || spec[1] != '=') return false;
    const char upper =
        spec[0] >= 'a' && spec[0] <= 'z' ? static_cast<char>(spec[0] - 'a' + 'A') : spec[0];
    if (!IsDriveLetter(upper)) return false;
    letter = upper;
    path = spec.substr(2);
    return true;
}
