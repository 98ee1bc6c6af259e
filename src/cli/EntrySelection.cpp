#include "cli/EntrySelection.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>

#include "cli/ListFormats.h"
#include "scan/EntryPaths.h"
#include "scan/FoundEntryArray.h"
#include "scan/TypedNameMatch.h"

namespace {

bool IsDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The digit test comes first because from_chars would accept a minus sign. A number too large for
// int is refused, not wrapped: from_chars reports it as an error.
bool ParseNumber(const std::string& text, int& number) {
    if (!IsDigits(text)) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

// "12", "3-7" or "3-7,12": pieces of digits with at most one '-' each, split at commas.
bool LooksLikeIndices(const std::string& text) {
    // Looks only at the first character and the character set, so "3-" and "1,,2" count as indices
    // and are then refused by AddIndexPiece, not tried as paths. A file named "2001" therefore has
    // to be given as "/2001".
    return !text.empty() && IsDigits(text.substr(0, 1)) &&
           text.find_first_not_of("0123456789-,") == std::string::npos;
}

void AddOnce(std::vector<int>& indices, int index) {
    // Keeps the place of the first mention: "5,3-6" gives 5, 3, 4, 6 when all of them are listed.
    if (std::find(indices.begin(), indices.end(), index) == indices.end()) indices.push_back(index);
}

// An index or a range of them; a range takes the listed records inside it and must hold one.
bool AddIndexPiece(const FoundEntryArray& entries, const std::string& piece,
                   std::vector<int>& indices, std::string& error) {
    const size_t dash = piece.find('-');
    int first = 0;
    int last = 0;
    // A single index is parsed into both ends, so the order test below holds for it too. Splitting
    // at the first dash makes "3-7-9" fail, as "7-9" is not all digits.
    const bool parsed = dash == std::string::npos
                            ? ParseNumber(piece, first) && ParseNumber(piece, last)
                            : ParseNumber(piece.substr(0, dash), first) &&
                                  ParseNumber(piece.substr(dash + 1), last);
    if (!parsed || last < first) {
        error = "\"" + piece + "\" is neither an index nor a range of them (as in 3-7)";
        return false;
    }
    if (dash == std::string::npos) {
        if (!IsListedRecord(entries, first)) {
            error = "there is no found file or directory with the index " + piece;
            return false;
        }
        AddOnce(indices, first);
        return true;
    }
    bool any = false;
    // The upper end is cut to the last record, so "3-9000" in a list of 10 tries 3 to 9. Unlisted
    // records inside a range are passed over, whereas a single unlisted index is an error.
    for (int i = first; i <= std::min(last, entries.GetSize() - 1); ++i) {
        if (!IsListedRecord(entries, i)) continue;
        AddOnce(indices, i);
        any = true;
    }
    if (!any) error = "no found file or directory has an index in " + piece;
    return any;
}

bool AddIndices(const FoundEntryArray& entries, const std::string& argument,
                std::vector<int>& indices, std::string& error) {
    size_t start = 0;
    // The test is <= so that a trailing comma yields one more, empty piece: "3," gives "3" and "",
    // and the second is refused. Without a comma left, start becomes size + 1 and the loop ends.
    while (start <= argument.size()) {
        const size_t comma = std::min(argument.find(',', start), argument.size());
        if (!AddIndexPiece(entries, argument.substr(start, comma - start), indices, error)) {
            return false;
        }
        start = comma + 1;
    }
    return true;
}

// "DOCS/" names the same directory as "/DOCS".
std::string Normalised(std::string path) {
    // An empty argument becomes "/", and the loop below leaves that last slash in place.
    if (path.empty() || path[0] != '/') path.insert(path.begin(), '/');
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// "\"text\"", made safe for a terminal. Appended, not prefixed: GCC 12 warns falsely
// (-Wrestrict) where a literal is put in front of a temporary string.
std::string Quoted(const std::string& text) {
    std::string quoted(1, '"');
    quoted += TerminalSafe(text);
    quoted += '"';
    return quoted;
}

bool IsPattern(const std::string& text) {
    // A '?' alone does not make a pattern, because it also stands for a lost first character in a
    // listed path. Beside '*' or '[' fnmatch does treat it as a wildcard.
    return text.find_first_of("*[") != std::string::npos;
}

// Whether a typed path names a listed one: character by character (a shell pattern whose '*'
// stops at '/' with `pattern`), where the lost first character '?' takes whatever was typed
// there ('_' as recover writes it, or the letter), and `foldCase` ignores the case of ASCII
// letters.
bool SamePath(const std::string& typed, const std::string& path, bool pattern, bool foldCase) {
    using Text = TypedNameRules::Text;
    return TypedFindsName(typed, path, {pattern ? Text::Pattern : Text::Whole, foldCase, true});
}

class PathMatcher {
  public:
    PathMatcher(const FoundEntryArray& entries)
        : entries_(entries), paths_(AllEntryPaths(entries)) {}

    // The records a path or pattern names, in list order.
    std::vector<int> Matches(const std::string& argument, std::string& error) const {
        const std::string typed = Normalised(argument);
        if (IsPattern(typed)) {
            std::vector<int> found =
                Where([&](const std::string& path) { return SamePath(typed, path, true, false); });
            if (found.empty()) {
                found = Where(
                    [&](const std::string& path) { return SamePath(typed, path, true, true); });
            }
            return found;
        }
        std::vector<int> found = Where([&](const std::string& path) {
            return SamePath(typed, path, false, false) ||
                   SamePath(typed, TerminalSafe(path), false, false);
        });
        if (!found.empty()) return found;
        found = Where([&](const std::string& path) { return SamePath(typed, path, false, true); });
        // Without the case, a path counts only when it names one file or directory.
        std::set<std::string> distinct;
        for (int index : found) distinct.insert(paths_[static_cast<size_t>(index)]);
        if (distinct.size() > 1) {
            error = Quoted(argument) + " names " + TerminalSafe(*distinct.begin()) + " and " +
                    TerminalSafe(*std::next(distinct.begin())) + " alike; give its exact case";
            return {};
        }
        return found;
    }

  private:
    template <class Test>
    std::vector<int> Where(const Test& test) const {
        std::vector<int> found;
        for (int i = 0; i < entries_.GetSize(); ++i) {
            if (IsListedRecord(entries_, i) && test(paths_[static_cast<size_t>(i)])) {
                found.push_back(i);
            }
        }
        return found;
    }

    const FoundEntryArray& entries_;
    std::vector<std::string> paths_;
};

}  // namespace

bool ResolveEntries(const FoundEntryArray& entries, const std::vector<std::string>& arguments,
                    std::vector<int>& indices, std::string& error) {
    const PathMatcher matcher(entries);
    for (const std::string& argument : arguments) {
        if (LooksLikeIndices(argument)) {
            if (!AddIndices(entries, argument, indices, error)) return false;
            continue;
        }
        const std::vector<int> found = matcher.Matches(argument, error);
        // An ambiguous path comes back as an empty list with `error` set, so this test must
        // precede the one for an empty list. It also relies on the caller passing `error` in
        // empty.
        if (!error.empty()) return false;
        if (found.empty()) {
            error = "no found file or directory has the path " + Quoted(argument) +
                    " (see varnel list)";
            return false;
        }
        for (int index : found) AddOnce(indices, index);
    }
    return true;
}
