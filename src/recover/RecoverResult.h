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
inline constexpr int RECOVER_FLAG_DEFAULT_NAME = 100;
inline constexpr int RECOVER_FLAG_DEFAULT_EXT = 200;

// The joined output path (directory, separator, name) is held to this many characters.
inline constexpr int RECOVER_PATH_MAX = 400;
