/*
 * Turns the stored source byte of a name's first character into words: a short keyword for every
 * recovered letter, a full phrase only for the guessed ones.
 */
#include "scan/FirstCharSource.h"

std::optional<std::string> FirstCharSourceText(uint8_t source) {
    switch (source) {
        case FIRST_CHAR_LONG_NAME:
            return "long name";
        case FIRST_CHAR_CHECKSUM:
            return "checksum";
        case FIRST_CHAR_SIBLINGS:
            return "siblings";
        case FIRST_CHAR_PATTERN:
            return "pattern";
        default:
            return std::nullopt;
    }
}

std::string GuessedLetterText(char letter, uint8_t source) {
    const char* how = nullptr;
    switch (source) {
        case FIRST_CHAR_SIBLINGS:
            how = "from the names beside it";
            break;
        case FIRST_CHAR_PATTERN:
            how = "by the camera folder rules";
            break;
        // Covers the letters that were read, so callers can take an empty text as "not guessed".
        default:
            return {};
    }
    return std::string("first letter \u201c") + letter + "\u201d guessed " + how;
}
