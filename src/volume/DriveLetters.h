#pragma once

#include <string>

// Drive letters, A: to Z:, and their place in the drive table. Everything that reads a drive
// names it by its letter.
inline constexpr int DRIVE_LETTER_COUNT = 26;

constexpr bool IsDriveLetter(char letter) {
    return letter >= 'A' && letter <= 'Z';
}

constexpr int DriveIndexOf(char letter) {
    return letter - 'A';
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
