#include <cstdio>
#include <cstring>
#include <string>

#include "app/DocumentOptions.h"
#include "recover/OutputFile.h"
#include "recover/RecoverEngineImpl.h"
#include "volume/Fat32Volume.h"
#include "volume/FatVolume.h"

namespace {

constexpr unsigned DEFAULT_NAME_LAST = 9999;
constexpr const char* DEFAULT_EXTENSION = ".ZEP";

// What the destination refuses besides what its file system refuses: a name that would
// leave the directory or name the directory itself, and a joined path longer than the
// output path may be.
bool Refused(const std::string& directory, const std::string& name) {
    if (name.empty() || name == "." || name == "..") return true;
    if (name.find('/') != std::string::npos) return true;
    return directory.size() + name.size() > static_cast<size_t>(RECOVER_PATH_MAX);
}

bool NameTaken(const std::string& directory, const std::string& name) {
    return !Refused(directory, name) && CanOpen((directory + name).c_str(), "r");
}

bool NameCreatable(const std::string& directory, const std::string& name) {
    return !Refused(directory, name) && CanOpen((directory + name).c_str(), "wb");
}

std::string DefaultBase(unsigned counter) {
    char text[16];
    std::snprintf(text, sizeof text, "ZEP_%04u", counter);
    return text;
}

// The destination refused the entry's own name: try the entry's base with ".ZEP", then
// ZEP_0001 with the entry's extension and with ".ZEP", and so on up to ZEP_9999.
OutputChoice ChooseDefaultName(const std::string& directory, const std::string& name) {
    const size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    unsigned counter = 1;
    bool defaultMode = false;
    bool usedDefaultName = false;
    bool usedDefaultExtension = false;
    OutputChoice choice;
    for (;;) {
        if (defaultMode) base = DefaultBase(counter);
        bool taken = NameTaken(directory, base + extension);
        if (!taken && NameCreatable(directory, base + extension)) {
            choice.path = directory + base + extension;
            break;
        }
        if (!taken && !extension.empty() && !NameTaken(directory, base + DEFAULT_EXTENSION) &&
            NameCreatable(directory, base + DEFAULT_EXTENSION)) {
            choice.path = directory + base + DEFAULT_EXTENSION;
            usedDefaultExtension = true;
            break;
        }
        if (defaultMode) ++counter;
        defaultMode = true;
        usedDefaultName = true;
        if (counter > DEFAULT_NAME_LAST) {
            choice.code = RECOVER_NAME_INVALID;
            return choice;
        }
    }
    // The tests created the file; the copy creates it anew.
    RemoveFile(choice.path);
    choice.flags = (usedDefaultName ? RECOVER_FLAG_DEFAULT_NAME : 0) +
                   (usedDefaultExtension ? RECOVER_FLAG_DEFAULT_EXT : 0);
    return choice;
}

template <class Volume>
int RecoverListedEntry(Volume& volume, int index) {
    if (index < 0 || index >= volume.entries.GetSize()) return RECOVER_SPACE_ALLOCATED;
    volume.currentEntry = volume.entries[index];
    const std::string directory =
        volume.document != nullptr ? volume.document->m_strDestination : std::string();
    return RecoverFoundEntry(volume, volume.currentEntry, directory);
}

}  // namespace

bool CanOpen(const char* path, const char* mode) {
    if (std::strcmp(mode, "r") == 0) return PathTaken(path);
    if (std::strcmp(mode, "wb") == 0) return CreateNewFile(path);
    return false;
}

OutputChoice ChooseOutputFile(const std::string& destination, const std::string& entryName) {
    OutputChoice choice;
    // An empty destination would join to the root directory: nothing the user chose.
    if (destination.empty()) {
        choice.code = RECOVER_DIR_NOT_WRITABLE;
        return choice;
    }
    const std::string directory = destination.back() == '/' ? destination : destination + '/';
    std::string name = entryName;
    if (!name.empty() && name[0] == '?') name[0] = '_';

    if (!ProbeWritable(directory)) {
        choice.code = RECOVER_DIR_NOT_WRITABLE;
        return choice;
    }
    if (NameTaken(directory, name)) {
        choice.code = RECOVER_NAME_EXISTS;
        return choice;
    }
    if (NameCreatable(directory, name)) {
        choice.path = directory + name;
        choice.created = true;
        return choice;
    }
    return ChooseDefaultName(directory, name);
}

int FatVolume::RecoverEntry(int index) {
    return RecoverListedEntry(*this, index);
}

int Fat32Volume::RecoverEntry(int index) {
    return RecoverListedEntry(*this, index);
}
