#include "scan/FirstLetterGuess.h"

#include <string>

#include "scan/FirstCharSource.h"
#include "scan/FoundEntryArray.h"
#include "volume/DiskLayout.h"

namespace {

std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

bool IsCameraRoot(const NameEvidence& evidence, const DirectoryNames& folder) {
    if (!folder.parent) return false;
    const auto parent = evidence.directories.find(*folder.parent);
    if (parent == evidence.directories.end()) return false;
    const std::string name = Upper(parent->second.name);
    return name == "DCIM" || name == "?CIM";
}

// The first letters that names of `shape` begin with in the other camera folders beside
// `folder` (key `key`), when `folder` is one.
std::set<char> CameraFolderLetters(const NameEvidence& evidence, uint32_t key,
                                   const DirectoryNames& folder, const std::string& shape) {
    std::set<char> letters;
    if (!IsCameraFolderName(folder.name) || !IsCameraRoot(evidence, folder)) return letters;
    for (const auto& [otherKey, other] : evidence.directories) {
        if (otherKey == key || other.parent != folder.parent) continue;
        if (!IsCameraFolderName(other.name)) continue;
        const auto found = other.lettersByShape.find(shape);
        if (found != other.lettersByShape.end())
            letters.insert(found->second.begin(), found->second.end());
    }
    return letters;
}

struct Guess {
    char letter = 0;
    FirstCharSource source = FIRST_CHAR_LOST;
};

Guess GuessFor(const FoundEntry& record, const NameEvidence& evidence, uint32_t key,
               const DirectoryNames& directory) {
    const std::string name(record.name);
    const std::string shape = NameShape(name);
    if (shape.empty()) return {};
    std::set<char> letters;
    if (const auto own = directory.lettersByShape.find(shape);
        own != directory.lettersByShape.end())
        letters = own->second;
    if (letters.empty() && (record.attributes & ATTR_DIRECTORY) == 0)
        letters = CameraFolderLetters(evidence, key, directory, shape);
    if (letters.size() == 1) return {*letters.begin(), FIRST_CHAR_SIBLINGS};
    if (!letters.empty()) return {};
    // DCF keeps a camera's folders in DCIM at the top of the card: no other name fits.
    const bool topFolder = (record.attributes & ATTR_DIRECTORY) != 0 && !directory.parent;
    if (topFolder && shape == "CIM") return {'D', FIRST_CHAR_PATTERN};
    return {};
}

}  // namespace

void GuessFirstLetters(FoundEntryArray& entries, NameEvidence& evidence) {
    for (int i = 1; i < entries.GetSize(); ++i) {
        FoundEntry& record = entries[i];
        if (IsSentinel(record) || record.firstCharFrom != FIRST_CHAR_LOST) continue;
        if (record.name[0] != '?') continue;
        const uint32_t key = DirectoryKeyOf(record);
        const auto directory = evidence.directories.find(key);
        if (directory == evidence.directories.end()) continue;
        const Guess guess = GuessFor(record, evidence, key, directory->second);
        if (guess.letter == 0) continue;
        std::string name(record.name);
        name[0] = guess.letter;
        // A name the directory holds: the camera reused it, and two of one name would
        // mislead; nor may two lost names take the same one.
        if (!directory->second.names.insert(Upper(name)).second) continue;
        entries.SetName(record, name);
        record.firstCharFrom = guess.source;
    }
}
