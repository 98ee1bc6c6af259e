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
