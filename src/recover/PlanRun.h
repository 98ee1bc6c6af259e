#pragma once

#include <functional>
#include <map>
#include <string>

#include "recover/RecoverCommand.h"
#include "recover/RecoverPlan.h"

class CDaoViewDoc;
class FoundEntryArray;

// The result code a planned file gets when its directory below the destination cannot be
// used (made, or reached without a symbolic link): the engine never saw it.
inline constexpr int RECOVER_DIRECTORY_UNUSABLE = -1;

// Carries out a RecoverPlan on the document's current volume, the same for both front ends:
// each directory of the plan is checked and made on first use, each file recovered under its
// planned name, every result code collected in one report. The run stops where the
// destination can take no more (codes 8 and 12), with its message; the caller shows the
// report. Messages go to the document's message sink.
class RecoverPlanRun {
  public:
    // Told about every file tried: the file, the directory it went to, its result code.
    using FileDone =
        std::function<void(const PlannedFile&, const std::string& directory, int code)>;

    RecoverPlanRun(CDaoViewDoc& doc, const FoundEntryArray& entries, std::string destination,
                   FileDone onFileDone = {});

    // Recovers one planned file; false when the run has to stop.
    bool Recover(const PlannedFile& file);
    // Recovers the plan's files in order until one stops the run.
    void Run(const RecoverPlan& plan);

    // Whether any file was not recovered whole under its own name.
    bool Failed() const { return failed_; }

    RecoverReport report;

  private:
    bool DirectoryReady(const std::string& relative, const std::string& directory);
    void Inform(const std::string& text);

    CDaoViewDoc& doc_;
    const FoundEntryArray& entries_;
    std::string destination_;
    FileDone onFileDone_;
    bool failed_ = false;
    std::map<std::string, bool> ready_;
};

// `relative` ("A/B", or "" for the destination itself) below `destination`.
std::string JoinedDestination(const std::string& destination, const std::string& relative);
