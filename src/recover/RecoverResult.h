#pragma once

#include <cstdint>

// Result codes of the recovery engine. The numbers are the ones the JSON report prints, so
// they stay as they are.
enum class RecoverCode {
    // Given by the plan run alone, where the file's directory below the destination cannot be
    // used (made, or reached without a symbolic link): the engine never saw the file.
    DirectoryUnusable = -1,
    // Where no volume was scanned there is nothing to recover from.
    NotTried = 0,
    Done = 1,
    SpaceAllocated = 2,
    ReadError = 6,
    DirNotWritable = 8,
    NameExists = 10,
    WriteError = 12,
    Incomplete = 14,
    NameInvalid = 16,
    // The user stopped the run while this file was being written; what was written is kept.
    Cancelled = 18,
    // The device stopped answering while this file was being read (AnswerWatch): what was
    // read is kept, and the run goes no further.
    DeviceStopped = 20,
    // Given by the plan run alone, to the files after one whose device stopped answering:
    // nothing was read or written for them.
    NotAttempted = 22,
    // Given by the plan run alone, to a file written whole whose content was rated lost (one
    // byte value throughout): what was written is no recovery, and no count may call it one.
    ContentLost = 24,
};

// What the engine made of one entry: the result code, and whether the file's base or extension
// is a default one because the destination refused the entry's own.
struct RecoverResult {
    RecoverCode code = RecoverCode::NotTried;
    bool defaultName = false;        // the base is ZEP_nnnn
    bool defaultExtension = false;   // the extension is .ZEP
    uint64_t unreadableSectors = 0;  // sectors that could not be read, written as zeros

    friend bool operator==(const RecoverResult&, const RecoverResult&) = default;
};

// Whether a result code leaves a file that holds less than its entry: kept under a name that
// says it is incomplete.
inline constexpr bool RecoverLeftPartialFile(RecoverCode code) {
    return code == RecoverCode::ReadError || code == RecoverCode::WriteError ||
           code == RecoverCode::Incomplete || code == RecoverCode::Cancelled ||
           code == RecoverCode::DeviceStopped;
}
