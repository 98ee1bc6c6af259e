#include "cli/Sources.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "app/Document.h"
#include "volume/DriveTable.h"

namespace {

// Exactly two characters, so "E:" is a letter but "./E:" or "E:/x" is a path. The cast is needed
// because isalpha is undefined for negative char values.
bool IsLetterForm(const std::string& text) {
    return text.size() == 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

char UpperLetter(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// The same file under two spellings ("demo.img", "./demo.img") is one source.
std::string CanonicalPath(const std::string& path) {
    std::error_code error;
    // Also resolves a path whose last parts do not exist. On an error the text is compared as
    // typed.
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical.string();
}

std::vector<char> LettersBoundTo(const DriveTable& table, const std::string& path) {
    const std::string wanted = CanonicalPath(path);
    std::vector<char> letters;
    for (const DriveBinding& drive : table.Bound()) {
        if (CanonicalPath(drive.sourcePath) == wanted) letters.push_back(drive.letter);
    }
    return letters;
}

bool FindLetter(DriveTable& table, char letter, std::vector<char>& letters, std::string& error) {
    // Block devices are bound only when the letter is still unknown, so a letter given by --drive
    // wins and the devices are not touched for it.
    if (table.Find(letter) == nullptr) table.BindBlockDevices();
    if (table.Find(letter) == nullptr) {
        error = std::string("drive ") + letter + ": is not bound to a FAT volume";
        return false;
    }
    letters = {letter};
    return true;
}

}  // namespace

DriveOptionResult BindDriveOption(DriveTable& table, const std::string& spec, std::string& error) {
    char letter = 0;
    std::string path;
    if (!ParseDriveSpec(spec, letter, path)) {
        error = "--drive wants LETTER=PATH, e.g. --drive E=card.img, not \"" + spec + "\"";
        return DriveOptionResult::Malformed;
    }
    // Tested before the source is bound, so a repeated letter counts as a malformed option and
    // leaves the first binding alone.
    if (table.Find(letter) != nullptr) {
        error = std::string("drive ") + letter + ": is bound twice";
        return DriveOptionResult::Malformed;
    }
    std::string why;
    if (table.BindSource(path, letter, why).empty()) {
        error = why;
        return DriveOptionResult::NotBound;
    }
    return DriveOptionResult::Bound;
}

bool BindSourceArgument(DriveTable& table, const std::string& source, std::vector<char>& letters,
                        std::string& error) {
    if (IsLetterForm(source)) return FindLetter(table, UpperLetter(source[0]), letters, error);
    // A source with several FAT partitions can hold several letters, and all of them are returned.
    letters = LettersBoundTo(table, source);
    if (!letters.empty()) return true;
    std::string why;
    letters = table.BindSource(source, 0, why);
    if (letters.empty()) {
        error = why.empty() ? source + ": no FAT volume found" : why;
        return false;
    }
    return true;
}

bool SelectPartition(const DriveTable& table, std::vector<char>& letters, int partition,
                     std::string& error) {
    std::string present;
    for (char letter : letters) {
        const DriveBinding* drive = table.Find(letter);
        if (drive == nullptr) continue;
        if (drive->partition == partition) {
            // With E: on partition 1 and F: on partition 2, asking for 2 leaves just F. The
            // assignment invalidates the loop's iterators, so the function must return at once.
            // When nothing matches, `letters` stays as it was.
            letters = {letter};
            return true;
        }
        // Partition 0 marks a drive without a partition table. Each number is added with a space
        // before it, so asking for 3 above gives "(FAT partitions: 1 2)".
        if (drive->partition != 0) {
            present += ' ';  // piece by piece: GCC 12 warns falsely (-Wrestrict) on " " + temp
            present += std::to_string(drive->partition);
        }
    }
    error = "there is no FAT partition " + std::to_string(partition) +
            (present.empty() ? std::string(" (the source has no partition table)")
                             : " (FAT partitions:" + present + ")");
    return false;
}

bool ApplyCodePage(Document& doc, const std::string& name) {
    OemCodePage codePage(name);
    if (!codePage.IsValid()) return false;
    doc.scanRequest.codePage = codePage;
    return true;
}

std::string DriveTitle(const DriveTable& table, char letter) {
    std::string title = std::string(1, letter) + ":";
    const DriveBinding* drive = table.Find(letter);
    if (drive != nullptr && drive->partition != 0) {
        title += " (partition " + std::to_string(drive->partition) + ")";
    }
    return title;
}
