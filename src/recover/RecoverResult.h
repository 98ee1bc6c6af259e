#pragma once

// Result codes of the recovery engine: one base code plus the name flags.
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
inline constexpr int RECOVER_FLAG_DEFAULT_NAME = 100;
inline constexpr int RECOVER_FLAG_DEFAULT_EXT = 200;

// A result code taken apart: the base code and the default-name flags added to it.
struct RecoverResult {
    int base = 0;
    bool defaultName = false;
    bool defaultExtension = false;
};

constexpr RecoverResult DecodeRecoverResult(int code) {
    constexpr int both = RECOVER_FLAG_DEFAULT_NAME + RECOVER_FLAG_DEFAULT_EXT;
    if (code >= both) return {code - both, true, true};
    if (code >= RECOVER_FLAG_DEFAULT_EXT) return {code - RECOVER_FLAG_DEFAULT_EXT, false, true};
    if (code >= RECOVER_FLAG_DEFAULT_NAME) return {code - RECOVER_FLAG_DEFAULT_NAME, true, false};
    return {code, false, false};
}

// A result code without its name flags.
inline constexpr int RecoverBaseCode(int code) {
    return DecodeRecoverResult(code).base;
}

// Whether a result code leaves a file that holds less than its entry: kept under a name that
// says it is incomplete.
inline constexpr bool RecoverLeftPartialFile(int code) {
    const int base = RecoverBaseCode(code);
    return base == RECOVER_READ_ERROR || base == RECOVER_WRITE_ERROR ||
           base == RECOVER_INCOMPLETE || base == RECOVER_CANCELLED;
}
