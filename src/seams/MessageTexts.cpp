#include "seams/MessageTexts.h"

std::string CountText(uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

std::string DurationText(uint64_t seconds) {
    if (seconds < 60) return "less than a minute";
    // Rounded to the nearest minute below two hours, to ten minutes above: no more precision
    // than a measured pace can give.
    const uint64_t minutes = (seconds + 30) / 60;
    if (minutes < 120) return "about " + CountText(minutes, "minute", "minutes");
    const uint64_t tens = (minutes + 5) / 10;
    const uint64_t hours = tens / 6;
    const uint64_t rest = tens % 6 * 10;
    std::string text = "about " + CountText(hours, "hour", "hours");
    if (rest != 0) text += ' ' + CountText(rest, "minute", "minutes");
    return text;
}
