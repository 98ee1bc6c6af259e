#include "cli/EntrySelection.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "cli/ListFormats.h"
#include "scan/EntryPaths.h"
#include "scan/FoundEntryArray.h"

namespace {

bool ParseIndex(const std::string& text, int& index) {
    if (text.empty() || !std::all_of(text.begin(), text.end(),
                                     [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
    return error == std::errc() && end == text.data() + text.size();
}

// "/DOCS/" names the same directory as "/DOCS".
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

void AddOnce(std::vector<int>& indices, int index) {
    if (std::find(indices.begin(), indices.end(), index) == indices.end()) indices.push_back(index);
}

}  // namespace

bool ResolveEntries(const FoundEntryArray& entries, const std::vector<std::string>& arguments,
                    std::vector<int>& indices, std::string& error) {
    const std::vector<std::string> paths = AllEntryPaths(entries);
    for (const std::string& argument : arguments) {
        int index = 0;
        if (ParseIndex(argument, index)) {
            if (!IsListedRecord(entries, index)) {
                error = "there is no found file or directory with the index " + argument;
                return false;
            }
            AddOnce(indices, index);
            continue;
        }
        const std::string wanted = WithoutTrailingSlash(argument);
        bool found = false;
        for (int i = 0; i < entries.GetSize(); ++i) {
            if (!IsListedRecord(entries, i)) continue;
            const std::string& path = paths[static_cast<size_t>(i)];
            if (path == wanted || TerminalSafe(path) == wanted) {
                AddOnce(indices, i);
                found = true;
            }
        }
        if (!found) {
            error = "no found file or directory has the path \"" + TerminalSafe(argument) +
                    "\" (see varnel list)";
            return false;
        }
    }
    return true;
}
