#pragma once

#include <optional>
#include <string>

class MessageSink;

inline constexpr int VER_PLATFORM_WIN32s = 0;
inline constexpr int VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr int VER_PLATFORM_WIN32_NT = 2;
inline constexpr int VER_PLATFORM_LINUX = 100;

// What the platform check looks at: the platform, and the local date for the wording of its
// warning.
struct PlatformInfo {
    int platformId = VER_PLATFORM_LINUX;
    int year = 2026;
    int month = 1;
};

// The platform this program runs on, with today's date; nullopt when it cannot be read.
std::optional<PlatformInfo> CurrentPlatform();

// Whether the program can run; shows the warning through `messages` when it cannot (nothing
// when the platform could not be read).
bool PlatformCheck(const std::optional<PlatformInfo>& platform, MessageSink& messages,
                   const std::string& webSite);
