/*
 * Turns one file's result into a phrase for people. A note about default names is prepared first,
 * then the result code picks the wording and most cases that wrote or named something append the
 * note. The end check's verdict is used for a file written whole and ignored for the other codes.
 */
#include "recover/ResultText.h"

#include "recover/RecoverSummary.h"

std::string ResultText(const RecoverResult& result, const EndCheckVerdict& end) {
    std::string flags;
    // Tested before the single flags, because either of those tests would also match a result with
    // both set and drop half of the note.
    if (result.defaultName && result.defaultExtension) {
        flags = " (default name and extension)";
    } else if (result.defaultExtension) {
        flags = " (default extension .ZEP)";
    } else if (result.defaultName) {
        flags = " (default name ZEP_nnnn)";
    }
    switch (result.code) {
        case RecoverCode::Done: {
            const std::string checked = EndCheckText(end);
            // An empty check text adds no separator, so the phrase stays plain "recovered".
            return "recovered" + flags + (checked.empty() ? "" : "; " + checked);
        }
        case RecoverCode::SpaceAllocated:
            return "not recovered: its disk space is already allocated";
        case RecoverCode::ReadError:
            // With a count the text gives the number, such as "1 sector unreadable"; with 0 it
            // falls back to the wording below, which names none.
            if (result.unreadableSectors > 0) {
                return "partly recovered: " + GroupedNumber(result.unreadableSectors) +
                       (result.unreadableSectors == 1 ? " sector" : " sectors") +
                       " unreadable, written as zeros" + flags;
            }
            return "partly recovered: a sector could not be read" + flags;
        case RecoverCode::DirNotWritable:
            return "not recovered: the directory cannot be written";
        case RecoverCode::NameExists:
            return "not recovered: a file of that name already exists";
        case RecoverCode::WriteError:
            return "partly recovered: writing failed (disk full?)" + flags;
        case RecoverCode::Incomplete:
            return "partly recovered: the free space ran out" + flags;
        case RecoverCode::NameInvalid:
            return "not recovered: no usable name" + flags;
        case RecoverCode::Cancelled:
            return "partly recovered: the run was stopped" + flags;
        case RecoverCode::DeviceStopped:
            return "partly recovered: the device stopped answering" + flags;
        case RecoverCode::NotAttempted:
            return "not attempted: the device had stopped answering";
        case RecoverCode::ContentLost:
            return "written, content lost: the clusters hold only one byte value" + flags;
        // A code without a case is shown by its number, so it can still be told apart.
        default:
            return "not recovered (result " + std::to_string(static_cast<int>(result.code)) + ")";
    }
}
