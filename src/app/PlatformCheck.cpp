/*
 * Reads the platform and the local date, and decides from the platform id alone whether the
 * program may run.
 */
#include "app/PlatformCheck.h"

#include <ctime>

#include "seams/MessageSink.h"

namespace {

const char* const kOnlyWindows9x = "This program version only runs under Windows 95/98/Me.";

}  // namespace

std::optional<PlatformInfo> CurrentPlatform() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return std::nullopt;
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 0 become January 2026, month 1.
    return PlatformInfo{VER_PLATFORM_LINUX, local.tm_year + 1900, local.tm_mon + 1};
}

bool PlatformCheck(const std::optional<PlatformInfo>& platform, MessageSink& messages,
                   const std::string& webSite) {
    if (!platform) return false;
    if (platform->platformId == VER_PLATFORM_WIN32_WINDOWS ||
        platform->platformId == VER_PLATFORM_LINUX)
        return true;
    // October 2001 still counts as before, November does not. The date only decides whether an NT
    // user is pointed to the web site; the result is false either way.
    const bool beforeNovember2001 =
        platform->year <= 2000 || (platform->year == 2001 && platform->month <= 10);
    std::string text = kOnlyWindows9x;
    if (!beforeNovember2001 && platform->platformId == VER_PLATFORM_WIN32_NT)
        text += "\nPlease visit " + webSite +
                " to download a version with support for this operating system.";
    messages.Show(text, MB_ICONEXCLAMATION);
    return false;
}
