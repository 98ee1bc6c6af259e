#pragma once

#include <string>

// Texts that both front ends show, written once so that the desktop program and the command
// line cannot drift apart.
inline constexpr const char* TEXT_DISK_CHANGED = "Disk has changed. Scan again.";
inline constexpr const char* TEXT_DISK_FULL = "File could not be saved. Is the disk full?";
inline constexpr const char* TEXT_PLEASE_WAIT = "Please wait a moment";

inline std::string CannotSaveToText(const std::string& directory) {
    return "Cannot save to:\n" + directory + "\n\nPlease choose a valid path.";
}
