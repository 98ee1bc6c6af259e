/*
 * Builds the texts shown for a command line that cannot be understood. An argument is sorted into
 * option, command or surplus word, and the first two are compared with the known words by edit
 * distance, so that a likely typo gets a suggestion. The functions only return strings and keep no
 * state.
 */
#include "cli/UsageErrors.h"

#include <algorithm>
#include <numeric>

namespace {

// Keeps one row of the edit-distance table: before its update row[j] belongs to the previous
// prefix of `a`, and `diagonal` saves the old row[j - 1] that the loop has overwritten. "lst" to
// "list" gives 1.
size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    std::iota(row.begin(), row.end(), 0);
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

std::string Suggestion(const std::string& typed, const std::vector<std::string>& words) {
    const std::string nearest = NearestWord(typed, words);
    return nearest.empty() ? "" : " (did you mean " + Quoted(nearest) + "?)";
}

// "--format=json" is judged by its name.
std::string OptionName(const std::string& argument) {
    return argument.substr(0, argument.find('='));
}

// "a, b and c".
std::string JoinedWords(const std::vector<std::string>& words) {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) text += i + 1 == words.size() ? " and " : ", ";
        text += words[i];
    }
    return text;
}

}  // namespace

std::string NearestWord(const std::string& typed, const std::vector<std::string>& words) {
    std::string best;
    size_t bestDistance = 3;
    for (const std::string& word : words) {
        const size_t distance = EditDistance(typed, word);
        // The strict tests keep the first word on a tie and refuse short words that share little:
        // "ls" is 2 edits from "list", and 2 * 2 < 4 fails.
        if (distance < bestDistance && distance * 2 < std::max(typed.size(), word.size())) {
            best = word;
            bestDistance = distance;
        }
    }
    // Every word starts with the empty string, so an empty `typed` must stop here. Otherwise a
    // beginning too far off for the edit test still counts: "rec" finds "recover".
    if (!best.empty() || typed.empty()) return best;
    for (const std::string& word : words) {
        if (word.starts_with(typed)) return word;
    }
    return "";
}

std::string UnexpectedArgumentText(const std::string& argument, bool afterCommand,
                                   const std::vector<std::string>& commands,
                                   const std::vector<std::string>& options) {
    // A lone "-" is not taken for an option.
    if (argument.size() > 1 && argument[0] == '-') {
        const std::string name = OptionName(argument);
        return "unknown option " + Quoted(name) + Suggestion(name, options);
    }
    if (!afterCommand) {
        return "unknown command " + Quoted(argument) + Suggestion(argument, commands) +
               "; the commands are " + JoinedWords(commands);
    }
    return "unexpected argument " + Quoted(argument);
}

std::string MissingCommandText(const std::vector<std::string>& commands) {
    return "no command given; the commands are " + JoinedWords(commands);
}
