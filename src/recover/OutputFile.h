#pragma once

#include <cstdio>
#include <string>

// File operations in the destination directory. None of them follows a symbolic link at the
// final name or replaces anything that already stands there, so a name read off the scanned
// disk, or a link planted in the destination, can never redirect a write.

// Whether anything at all stands at `path`: a file, a directory, or a link (dangling too).
bool PathTaken(const std::string& path);

// Creates `path` as a new empty file and closes it; false when anything stands there already
// or the file cannot be made.
bool CreateNewFile(const std::string& path);

// Removes the file at `path`.
void RemoveFile(const std::string& path);

// Whether a file can be created in `directory` (which ends in '/'): creates a probe file,
// closes it and removes it again. A probe name that is already taken is left alone and the
// next one tried ("~WIN#&.TMP", "~WIN#&1.TMP", ...).
bool ProbeWritable(const std::string& directory);

// The stream that receives a recovered file. `truncateExisting` opens the regular file that
// already stands at `path` (made empty) instead of creating a new one. nullptr on failure.
std::FILE* OpenOutputStream(const std::string& path, bool truncateExisting);

// Closes the stream; false when some of what was written did not reach the file.
bool CloseOutputStream(std::FILE* stream);
