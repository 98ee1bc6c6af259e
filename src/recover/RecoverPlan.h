#pragma once

#include <string>
#include <vector>

class FoundEntryArray;

// One file to recover: where below the destination it goes and under which name.
struct PlannedFile {
    int index = 0;           // in the entry list
    std::string directory;   // relative to the destination, '/'-separated; "" for itself
    std::string outputName;  // the name to hand to the engine
    // The found directory record behind each component of `directory`, in order: the
    // directories made for it take their dates from these.
    std::vector<int> directoryRecords;
};

// What a recovery will do, worked out before anything is written; both front ends recover
// through it, so a tree recovered from the window and from the command line look the same.
struct RecoverPlan {
    std::vector<PlannedFile> files;  // in entry-list order within each selected item
    // Directory names that had to be replaced, for the user; the found names in them are raw
    // bytes, for the front end to make safe for its display.
    std::vector<std::string> notes;
};

// A selected file goes straight into the destination; a selected directory brings every file
// below it, under a copy of the found directory tree that starts with the directory itself;
// `all` takes every found file under the tree from the root. With `keepFolders` every selected
// file and directory goes under its folders from the root, as `all` places it, however it was
// picked (one by one from the flat view or a filtered list). Directory names are made safe
// (every '?' becomes '_'; ".", "..", names with '/', empty or overlong names are replaced by
// "DIR_<index>"), and files that would meet under one name in one directory (or take the name
// of a directory made there) get " (2)", " (3)"... before their extension.
RecoverPlan PlanRecovery(const FoundEntryArray& entries, const std::vector<int>& selected, bool all,
                         bool keepFolders = false);

// What recovering everything writes: a file whose clusters hold one byte value throughout would
// be written as those bytes, never as the file, so the plan leaves it out. Gives how many.
size_t LeaveOutLostFiles(const FoundEntryArray& entries, RecoverPlan& plan);

// "REPORT.TXT", 2 -> "REPORT (2).TXT"; the extension starts at the last '.' that is not the
// first character.
std::string NumberedName(const std::string& name, int number);
// The safe form of a found directory's name, and whether it had to be replaced.
std::string SafeDirectoryName(const std::string& foundName, int index, bool& replaced);
