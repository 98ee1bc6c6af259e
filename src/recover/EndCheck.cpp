/*
 * Reads back the last bytes of a written file, tests them against the ending of the type its name
 * promises, and words the verdict. A file that cannot be opened or read stays NotChecked, never
 * Unmarked.
 */
#include "recover/EndCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "scan/ContentType.h"
#include "scan/RatingReason.h"

EndCheckVerdict CheckWrittenEnd(int dirFd, const std::string& name, const FoundEntry& entry,
                                uint64_t size) {
    if (entry.reason != REASON_CONTENT_BEGINS || size == 0) return {};
    const int type = ContentTypeOfName(std::string_view(entry.name));
    const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return {};
    // Capping at `size` keeps `size - tail` below from wrapping: 10 bytes under a larger limit
    // give tail 10, offset 0.
    const size_t tail = static_cast<size_t>(std::min<uint64_t>(size, CONTENT_TAIL_BYTES));
    std::vector<uint8_t> last(tail);
    const ssize_t got = pread(fd, last.data(), tail, static_cast<off_t>(size - tail));
    close(fd);
    // An error (-1) or a short read leaves no complete tail to judge.
    if (got != static_cast<ssize_t>(tail)) return {};
    return {EndsAs(type, last.data(), tail) ? EndCheck::Marked : EndCheck::Unmarked,
            static_cast<uint8_t>(type)};
}

std::string EndCheckText(const EndCheckVerdict& verdict) {
    switch (verdict.check) {
        case EndCheck::NotChecked:
            break;
        case EndCheck::Marked:
            return "end checked: ends as " + ContentTypeText(verdict.contentType) + " does";
        case EndCheck::Unmarked:
            return "end checked: does not end as " + ContentTypeText(verdict.contentType) + " does";
    }
    return {};
}
