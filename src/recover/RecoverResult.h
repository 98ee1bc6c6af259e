#pragma once

// Result codes of the recovery engine.
inline constexpr int RECOVER_DONE = 1;
inline constexpr int RECOVER_SPACE_ALLOCATED = 2;
inline constexpr int RECOVER_READ_ERROR = 6;
inline constexpr int RECOVER_DIR_NOT_WRITABLE = 8;
inline constexpr int RECOVER_NAME_EXISTS = 10;
inline constexpr int RECOVER_WRITE_ERROR = 12;
inline constexpr int RECOVER_INCOMPLETE = 14;
inline constexpr int RECOVER_NAME_INVALID = 16;
// The user stopped the run while this file was being written; what was written is kept.
inline constexpr int RECOVER_CANCELLED = 18;

// What the engine made of one entry: the result code, and which part of the name the file
// took from the default names because the destination refused the entry's own.
struct RecoverResult {
    int code = 0;
    bool defaultName = false;       // the base is ZEP_nnnn
    bool defaultExtension = false;  // the extension is .ZEP

    friend bool operator==(const RecoverResult&, const RecoverResult&) = default;
};

// Whether a result code leaves a file that holds less than its entry: kept under a name that
// says it is incomplete.
inline constexpr bool RecoverLeftPartialFile(int code) {
    return code == RECOVER_READ_ERROR || code == RECOVER_WRITE_ERROR ||
           code == RECOVER_INCOMPLETE || code == RECOVER_CANCELLED;
}
