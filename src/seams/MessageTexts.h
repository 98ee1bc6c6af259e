#pragma once

#include <cstdint>
#include <string>

// Texts that both front ends show, written once so that the desktop program and the command
// line cannot drift apart.
inline constexpr const char* TEXT_DISK_CHANGED = "Disk has changed. Scan again.";
inline constexpr const char* TEXT_DISK_FULL = "File could not be saved. Is the disk full?";
inline constexpr const char* TEXT_PLEASE_WAIT = "Please wait a moment";

inline std::string CannotSaveToText(const std::string& directory) {
    return "Cannot save to:\n" + directory + "\n\nPlease choose a valid path.";
}

// "1 file", "3 files": the count with the word in the form it takes.
std::string CountText(uint64_t count, const char* one, const char* many);

// How long something will take, as a person would say it: "less than a minute",
// "about 1 minute", "about 4 minutes", "about 2 hours 10 minutes".
std::string DurationText(uint64_t seconds);
