#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "recover/OutputFile.h"
#include "recover/RecoverEngineImpl.h"
#include "recover/Sha256.h"

namespace {

constexpr unsigned DEFAULT_NAME_LAST = 9999;
constexpr const char* DEFAULT_EXTENSION = ".ZEP";
constexpr size_t NAME_BYTES_MAX = 255;  // what Linux file systems take
constexpr int FINAL_NAME_ATTEMPTS = 1000;

// What the destination refuses besides what its file system refuses: a name that would
// leave the directory or name the directory itself.
bool Refused(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return true;
    return name.find('/') != std::string::npos;
}

// What trying a name found: it was free and is now taken (by an empty file, or by the
// written file itself), something stands there already, or the destination refuses it.
enum class NameTest { Created, Taken, Refused };

NameTest AnswerOf(int error) {
    if (error == 0) return NameTest::Created;
    return error == EEXIST ? NameTest::Taken : NameTest::Refused;
}

// One creation answers both questions: an exclusive create fails as "exists" exactly where
// anything (a link too) stands at the name.
NameTest TestName(int dirFd, const std::string& name) {
    return Refused(name) ? NameTest::Refused : AnswerOf(CreateNewFileAt(dirFd, name));
}

// One rename answers them for a file already written, and names it where the name is free.
NameTest TakeName(int dirFd, const std::string& temporary, const std::string& name) {
    return Refused(name) ? NameTest::Refused : AnswerOf(RenameNoReplaceAt(dirFd, temporary, name));
}

std::string DefaultBase(unsigned counter) {
    char text[16];
    std::snprintf(text, sizeof text, "ZEP_%04u", counter);
    return text;
}

// The destination refused the entry's own name: try the entry's base with ".ZEP", then
// ZEP_0001 with the entry's extension and with ".ZEP", and so on up to ZEP_9999. `tryName`
// tests a name (TestName, TakeName); the name chosen is the one it created.
template <class TryName>
OutputChoice ChooseDefaultName(const std::string& name, TryName tryName) {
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
        const NameTest own = tryName(base + extension);
        if (own == NameTest::Created) {
            choice.name = base + extension;
            break;
        }
        if (own == NameTest::Refused && !extension.empty() &&
            tryName(base + DEFAULT_EXTENSION) == NameTest::Created) {
            choice.name = base + DEFAULT_EXTENSION;
            usedDefaultExtension = true;
            break;
        }
        if (defaultMode) ++counter;
        defaultMode = true;
        usedDefaultName = true;
        if (counter > DEFAULT_NAME_LAST) {
            choice.noNameLeft = true;
            return choice;
        }
    }
    choice.defaultName = usedDefaultName;
    choice.defaultExtension = usedDefaultExtension;
    return choice;
}

// The first `limit` bytes of `text`, not cutting a UTF-8 character in half.
std::string CutAtCharacter(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

// `name` with `insert` before its extension (from the last '.' that is not the first
// character), the base cut so that the whole stays within NAME_BYTES_MAX.
std::string InsertBeforeExtension(const std::string& name, const std::string& insert) {
    const size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot != 0;
    const std::string base = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    const size_t room = NAME_BYTES_MAX > insert.size() + extension.size()
                            ? NAME_BYTES_MAX - insert.size() - extension.size()
                            : 0;
    return CutAtCharacter(base, room) + insert + extension;
}

std::string NumberedFinalName(const std::string& name, int number) {
    return number == 1 ? name : InsertBeforeExtension(name, " (" + std::to_string(number) + ")");
}

// The renames test the names: the entry's own, a numbered form of it when something has
// taken it since the copy began (never a replacement), else the default names.
OutputChoice NameWholeFile(int dirFd, const std::string& temporary, const std::string& name) {
    auto take = [&](const std::string& n) { return TakeName(dirFd, temporary, n); };
    OutputChoice choice;
    switch (take(name)) {
        case NameTest::Created:
            choice.name = name;
            return choice;
        case NameTest::Taken:
            // Two runs into one folder at once recover the same files: the second keeps no
            // copy under a numbered name of what the first has written.
            if (SameBytesAt(dirFd, temporary, name)) {
                RemoveFileAt(dirFd, temporary);
                choice.alreadyThere = true;
                choice.name = name;
                return choice;
            }
            choice.name = TakeFinalName(dirFd, temporary, name, true);
            return choice;
        case NameTest::Refused:
            break;
    }
    return ChooseDefaultName(name, take);
}

// A file cut short takes the "(incomplete)" form of the name a whole one would have had,
// found by the name tests.
OutputChoice NameCutShortFile(int dirFd, const std::string& temporary, const std::string& name) {
    auto test = [&](const std::string& n) { return TestName(dirFd, n); };
    const NameTest own = test(name);
    OutputChoice choice;
    if (own == NameTest::Refused) {
        choice = ChooseDefaultName(name, test);
        if (choice.noNameLeft) return choice;
    } else {
        choice.name = name;
    }
    if (own != NameTest::Taken) RemoveFileAt(dirFd, choice.name);  // the test's empty file
    choice.name = TakeFinalName(dirFd, temporary, choice.name, false);
    return choice;
}

}  // namespace

std::string EngineOutputName(const std::string& foundName) {
    std::string name = foundName;
    if (!name.empty() && name[0] == '?') name[0] = '_';
    return name;
}

std::optional<RecoverCode> CheckDestination(int dirFd, const std::string& entryName,
                                            WritableDirectories* writable) {
    if (!(writable != nullptr ? writable->Probe(dirFd) : ProbeWritableAt(dirFd)))
        return RecoverCode::DirNotWritable;
    const std::string name = EngineOutputName(entryName);
    if (!Refused(name) && NameTakenAt(dirFd, name)) return RecoverCode::NameExists;
    return std::nullopt;
}

OutputChoice NameWrittenFile(int dirFd, const std::string& temporary, const std::string& entryName,
                             bool complete) {
    const std::string name = EngineOutputName(entryName);
    return complete ? NameWholeFile(dirFd, temporary, name)
                    : NameCutShortFile(dirFd, temporary, name);
}

std::string IncompleteName(const std::string& name, int number) {
    const std::string mark =
        number <= 1 ? " (incomplete)" : " (incomplete " + std::to_string(number) + ")";
    return InsertBeforeExtension(name, mark);
}

std::string TakeFinalName(int dirFd, const std::string& temporary, const std::string& chosen,
                          bool complete) {
    for (int number = 1; number <= FINAL_NAME_ATTEMPTS; ++number) {
        const std::string name =
            complete ? NumberedFinalName(chosen, number) : IncompleteName(chosen, number);
        const int error = RenameNoReplaceAt(dirFd, temporary, name);
        if (error == 0) return name;
        if (error != EEXIST) return std::string();
    }
    return std::string();
}

void CheckWrittenFile(int dirFd, const std::string& name, uint64_t& bytes, std::string& sha256,
                      bool digest) {
    const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) != bytes && !digest) {
        bytes = static_cast<uint64_t>(st.st_size);
    } else if (fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) != bytes) {
        Sha256 hash;
        uint8_t buffer[65536];
        uint64_t total = 0;
        ssize_t n = 0;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) {
            hash.Add(buffer, static_cast<size_t>(n));
            total += static_cast<uint64_t>(n);
        }
        bytes = total;
        sha256 = hash.Hex();
    }
    close(fd);
}
