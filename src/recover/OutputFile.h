#pragma once

#include <sys/types.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct EntryTimes;

// File operations in a destination directory, all relative to an open descriptor of it
// (`dirFd`), so that no path is looked up twice and no depth limit comes from the length of a
// path. None of them follows a symbolic link at the final name or replaces anything that
// already stands there, so a name read off the scanned disk, or a link planted in the
// destination, can never redirect a write.

// Opens the directory `path` as typed (links on the way are the user's own) for the
// operations below; -1 when it is no directory that can be opened.
int OpenDestinationDirectory(const std::string& path);

// Opens the directory `name` inside `dirFd`, making it first when it is missing (`made` then
// says so). A link standing at `name` is never followed: -1.
int OpenOrMakeSubdirectory(int dirFd, const std::string& name, bool& made);

// Whether anything at all stands at `name`: a file, a directory, or a link (dangling too).
bool NameTakenAt(int dirFd, const std::string& name);

// Creates `name` as a new empty file and closes it: 0, else the error (EEXIST when anything
// stands there already).
int CreateNewFileAt(int dirFd, const std::string& name);

void RemoveFileAt(int dirFd, const std::string& name);

// Whether `a` and `b` are regular files of the same size and bytes (neither followed where it
// is a link).
bool SameBytesAt(int dirFd, const std::string& a, const std::string& b);

// Whether a file can be created in the directory: creates a probe file, closes it and
// removes it again. A probe name that is already taken is left alone and the next one tried
// ("~WIN#&.TMP", "~WIN#&1.TMP", ...).
bool ProbeWritableAt(int dirFd);

// The directories a run found able to take new files, so that each is probed once per run
// rather than before every file. Directories are told apart by device and inode, since a
// descriptor number is reused once closed; a failed probe is not remembered.
class WritableDirectories {
  public:
    bool Probe(int dirFd);  // ProbeWritableAt, the first time a directory is asked about

  private:
    std::set<std::pair<dev_t, ino_t>> writable_;
};

// A new file under a temporary name of its own in the directory, open for writing: a file
// is written there and takes its final name only when it is complete. nullptr on failure.
std::FILE* CreateTemporaryFileAt(int dirFd, std::string& name);

// What a run killed midway left in the directory: its hidden `.varnel-PID-N.part` files,
// where no process PID runs any more. An empty one is removed; one that holds bytes is kept,
// visible, as "varnel-PID-N (incomplete).part" (the bytes its file had when the run stopped,
// perhaps read off a card that reads no more). The names so kept, in directory order.
std::vector<std::string> KeepLeftoverParts(int dirFd);

// Closes the stream; false when some of what was written did not reach the file.
bool CloseOutputStream(std::FILE* stream);

// Gives `from` the name `to` when nothing stands at `to`; never replaces. 0 on success, else
// the error (EEXIST when `to` is taken).
int RenameNoReplaceAt(int dirFd, const std::string& from, const std::string& to);

// Sets the times of `name` (not following a link); the times the entry lacks stay as they
// are.
bool SetTimesAt(int dirFd, const std::string& name, const EntryTimes& times);
