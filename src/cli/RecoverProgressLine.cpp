/*
 * Turns the figures of a running copy into one line of text and keeps that line in place on the
 * terminal. Show builds the text, cuts it to fit and draws over the previous line; Erase clears it
 * so that other output can use the row. `drawn_` links the two, so that nothing is cleared unless
 * a line stands there.
 */
#include "cli/RecoverProgressLine.h"

#include <cmath>
#include <cstdio>
#include <ostream>

#include "cli/Interruption.h"
#include "cli/ListFormats.h"
#include "seams/MessageTexts.h"

namespace {

// A line that wraps can no longer be rewritten in place: at most this many bytes, which never
// take more columns than a terminal of 80 has.
constexpr size_t LINE_BYTES_MAX = 79;

std::string FitLine(const std::string& text) {
    if (text.size() <= LINE_BYTES_MAX) return text;
    // text[n] is the first byte dropped. While it is a UTF-8 continuation byte, the cut would
    // split a character, so it moves back: with a two-byte character at bytes 78 and 79, n goes
    // from 79 to 78.
    size_t n = LINE_BYTES_MAX;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

}  // namespace

std::string ByteText(uint64_t bytes) {
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    if (bytes < 1024) return std::to_string(bytes) + " B";
    double value = static_cast<double>(bytes);
    size_t unit = 0;
    // The bound on `unit` stops at TB, so larger values show as thousands of TB.
    while (value >= 1024 && unit + 1 < sizeof units / sizeof units[0]) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

std::string DurationText(double seconds) {
    // Rounding comes before the split into fields, so 59.6 gives 60 and "1:00", not "0:60".
    // Negative input counts as 0.
    const auto total = static_cast<long long>(std::llround(std::max(seconds, 0.0)));
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                      total % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    }
    return text;
}

std::string RecoverProgressText(const RecoverFigures& f) {
    std::string text = "Recovering " + std::to_string(f.filesDone) + "/" +
                       CountText(f.filesTotal, "file", "files") + ", " + ByteText(f.bytesDone) +
                       " of " + ByteText(f.bytesTotal);
    // A zero rate and a negative time left are treated as not known, and their parts are omitted.
    if (f.bytesPerSecond > 0) {
        text += ", " + ByteText(static_cast<uint64_t>(f.bytesPerSecond)) + "/s";
    }
    if (f.secondsLeft >= 0) text += ", " + DurationText(f.secondsLeft) + " left";
    if (!f.currentName.empty()) text += ": " + TerminalSafe(f.currentName);
    return text;
}

void RecoverProgressLine::Show(const RecoverFigures& figures) {
    if (!visible_) return;
    // The carriage return goes back to the first column, and the trailing escape sequence clears
    // what a longer previous line left behind.
    err_ << '\r' << FitLine(RecoverProgressText(figures)) << "\033[K" << std::flush;
    drawn_ = true;
}

void RecoverProgressLine::Close() {
    Erase();
}

void RecoverProgressLine::Erase() {
    if (visible_ && drawn_) err_ << "\r\033[K" << std::flush;
    drawn_ = false;
}

bool RecoverProgressLine::CancelRequested() {
    return InterruptionGuard::Interrupted();
}
