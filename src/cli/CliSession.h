#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "app/Document.h"
#include "cli/TerminalSeams.h"

class FoundEntryArray;

// Exit statuses of varnel.
inline constexpr int EXIT_ALL_DONE = 0;
inline constexpr int EXIT_SOME_FAILED = 1;  // some files were not recovered (or not whole)
inline constexpr int EXIT_USAGE = 2;
// The source cannot be opened or read, or holds no volume Varnel reads: the drive command
// showed a message.
inline constexpr int EXIT_SOURCE_UNUSABLE = 3;

// Options that every command takes, before or after its name.
struct GlobalOptions {
    std::vector<std::string> driveSpecs;  // --drive X=PATH
    bool quiet = false;                   // -q: no progress, no notes
};

// The one document of a varnel run with its terminal seams: messages to stderr, progress on
// stderr when it is a terminal. Lives for the whole command.
class CliSession {
  public:
    CliSession(std::ostream& out, std::ostream& err, const TerminalInfo& terminal);
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    // Prints "varnel: <text>" on stderr and returns `status`.
    int Fail(const std::string& text, int status);
    // The same for what is neither a warning nor an error; left out with --quiet.
    void Note(const std::string& text);
    // Binds the --drive options. False after printing why; `status` then holds the exit
    // status.
    bool BindDriveOptions(const GlobalOptions& global, int& status);
    // The letters of the SOURCE arguments, `partition` (when given) picked out of each, each
    // with the --mapfile map where one was given (images only).
    // False after printing why; `status` then holds the exit status.
    bool BindSources(const std::vector<std::string>& sources, int partition,
                     std::vector<char>& letters, int& status);
    // Gives the bound `letters` the --mapfile map; false after printing why it cannot be.
    bool AttachMapfile(const std::vector<char>& letters, int& status);
    // Runs the document's drive command on `letter`: scans it with the document's options.
    // Returns the number of warnings the drive command showed (its notes do not count).
    int ScanDrive(char letter);
    // The entry list of the drive scanned last, or nullptr when it has no volume.
    const FoundEntryArray* Entries() const;
    FoundEntryArray* Entries();

    std::ostream& out;
    std::ostream& err;
    TerminalInfo terminal;
    std::string mapfile;  // --mapfile: ddrescue's map of the image sources, bound with them
    StderrMessageSink messages;
    TerminalScanDialogs dialogs;
    Document doc;
};

// Partition option value meaning "every partition".
inline constexpr int ALL_PARTITIONS = -1;
