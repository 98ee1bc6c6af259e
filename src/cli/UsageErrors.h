#pragma once

#include <string>
#include <vector>

// The known word closest to `typed` as a typo of it: the one fewest single-character edits
// away (at most two, and fewer than half its length), or the one `typed` starts; "" when none
// is close.
std::string NearestWord(const std::string& typed, const std::vector<std::string>& words);

// What varnel says about a word on its command line that is neither a command nor an option
// it knows: "unknown command 'lst' (did you mean 'list'?)", "unknown option '--bogus'".
// `afterCommand` tells whether a command came before it.
std::string UnexpectedArgumentText(const std::string& argument, bool afterCommand,
                                   const std::vector<std::string>& commands,
                                   const std::vector<std::string>& options);

// "no command given; the commands are info, drives, list, recover and help".
std::string MissingCommandText(const std::vector<std::string>& commands);
