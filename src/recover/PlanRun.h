#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "recover/RecoverCommand.h"
#include "recover/RecoverEngineImpl.h"
#include "recover/RecoverPlan.h"
#include "recover/RecoverProgress.h"
#include "recover/RecoverSummary.h"

class FoundEntryArray;
class MessageSink;
class RecoverSource;

// One file the run tried: the plan's file and what became of it.
struct RecoveredFile {
    PlannedFile file;
    RecoverOutcome outcome;  // code RecoverCode::DirectoryUnusable when its directory failed
};

// A file kept with zeros where its sectors could not be read: where it went (the directory
// below the destination and the name it took) and the ranges.
struct DamagedFile {
    PlannedFile file;
    std::string writtenName;
    std::vector<UnreadableRange> unreadable;
};

// Carries out a RecoverPlan on the volume of `source`, the same for both front ends.
// The destination is opened once; each directory of the plan is reached (and made on first
// use) relative to it, one component at a time without following a link, so a directory
// swapped for a link cannot redirect a write and no path length limits the depth; the run
// moves from one planned directory to the next through the part of the tree they share, so a
// deep tree opens each directory about once. Each file
// is recovered under its planned name, every result collected in one report and one summary,
// and the directories the run made take their entries' dates at the end. The run stops where
// the destination can take no more (DirNotWritable, WriteError), with its message, and where the
// user asked it to (through `progress`); the caller shows the report. Messages go to `messages`.
class RecoverPlanRun {
  public:
    // Told about every file tried: the file, the directory it went to, what became of it.
    using FileDone = std::function<void(const PlannedFile&, const std::string& directory,
                                        const RecoverOutcome&)>;

    RecoverPlanRun(RecoverSource& source, MessageSink& messages, const FoundEntryArray& entries,
                   std::string destination, FileDone onFileDone = {},
                   RecoverProgress* progress = nullptr);
    ~RecoverPlanRun();
    RecoverPlanRun(const RecoverPlanRun&) = delete;
    RecoverPlanRun& operator=(const RecoverPlanRun&) = delete;

    // Recovers the plan's files in order until one stops the run; where the source stopped
    // answering, the files after it are counted (and recorded) as not attempted.
    void Run(const RecoverPlan& plan);

    // Whether any file was not recovered whole under its own name.
    bool Failed() const { return failed_; }
    // Whether the user stopped the run.
    bool Cancelled() const { return cancelled_; }
    // Whether the source stopped answering: the files after it were not attempted.
    bool DeviceStopped() const { return deviceStopped_; }

    // Whether every file tried is kept in `files` with its SHA-256, for a report that names
    // them: hashing takes about as long as the copy itself, and the records grow with the run.
    bool recordFiles = false;

    RecoverReport report;
    RecoverSummary summary;
    std::vector<RecoveredFile> files;  // every file tried, in order, when recordFiles
    std::vector<DamagedFile> damaged;  // every file with unreadable sectors, in order
    std::string sourcePath;  // the scanned source, named in the advice when it stops answering

  private:
    // Every EXPECT_STEP files the source is told of the EXPECT_AHEAD files from there on, so
    // that neighbours on the disk are read together whatever the window they begin in.
    static constexpr size_t EXPECT_STEP = 128;
    static constexpr size_t EXPECT_AHEAD = 2 * EXPECT_STEP;
    void ExpectFrom(const RecoverPlan& plan, size_t from);
    // False when the run has to stop.
    bool Recover(const PlannedFile& file);
    // The open directory of `file`, made where missing; -1 after saying why it cannot be.
    int DirectoryOf(const PlannedFile& file);
    int MoveTo(const std::string& relative, const std::vector<int>* records);
    void Ascend(size_t depth);
    int Descend(const std::vector<std::string>& parts, const std::vector<int>* records);
    void KeepLeftoversIn(int dirFd, const std::string& directory);
    void DateMadeDirectories();
    void Inform(const std::string& text);
    void Warn(const std::string& text);

    struct MadeDirectory {
        std::string relative;
        int record;  // the found directory it copies; -1 when the plan names none
    };

    RecoverSource& source_;
    MessageSink& messages_;
    const FoundEntryArray& entries_;
    std::string destination_;
    FileDone onFileDone_;
    RecoverProgress* progress_;
    std::unique_ptr<RecoverMeter> meter_;
    // A directory below the destination on the way to the one open now.
    struct OpenLevel {
        std::string name;
        dev_t device;
        ino_t inode;
    };

    int destinationFd_ = -1;
    int currentFd_ = -1;             // the destination's own while levels_ is empty
    std::vector<OpenLevel> levels_;  // from the destination's child down to currentFd_'s
    std::optional<std::string> currentRelative_;  // the planned directory currentFd_ is
    std::set<std::string> unusable_;
    std::set<std::pair<dev_t, ino_t>> tidied_;  // directories cleared of a killed run's files
    WritableDirectories writable_;              // probed once each per run
    std::vector<MadeDirectory> made_;
    bool failed_ = false;
    bool cancelled_ = false;
    bool deviceStopped_ = false;
};

// `relative` ("A/B", or "" for the destination itself) below `destination`.
std::string JoinedDestination(const std::string& destination, const std::string& relative);
