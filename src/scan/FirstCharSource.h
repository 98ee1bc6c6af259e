// Where a deleted 8.3 name's first character came from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A record keeps it as a plain byte (records copy as bytes). 0 for every name that lost
// nothing: live entries, and the live files of deleted directories.
enum FirstCharSource : uint8_t {
    FIRST_CHAR_KEPT = 0,
    FIRST_CHAR_LOST = 1,       // still '?': nothing told it
    FIRST_CHAR_LONG_NAME = 2,  // the long name in the slots, which the checksum confirmed
    FIRST_CHAR_CHECKSUM = 3,   // the 8.3 name, its letter from the slots' checksum
    FIRST_CHAR_SIBLINGS = 4,   // guessed: the names beside it share its pattern
    FIRST_CHAR_PATTERN = 5,    // guessed: the camera folder rules allow one letter
};

// "long name", "checksum", "siblings", "pattern"; nothing for a kept or lost character.
std::optional<std::string> FirstCharSourceText(uint8_t source);

// "first letter “I” guessed from the names beside it": what a guessed letter rests on, as the
// rating reason and the window's name tooltip say it; "" for a letter read or still lost.
std::string GuessedLetterText(char letter, uint8_t source);

// Whether the letter was guessed rather than read.
constexpr bool IsGuessedFirstChar(uint8_t source) {
    return source == FIRST_CHAR_SIBLINGS || source == FIRST_CHAR_PATTERN;
}
