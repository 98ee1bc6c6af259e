#include "recover/PlanRun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "recover/EntryTimes.h"
#include "recover/OutputFile.h"
#include "recover/RecoverResult.h"
#include "recover/RecoverSource.h"
#include "scan/EntryChecks.h"
#include "scan/FoundEntryArray.h"
#include "seams/MessageSink.h"
#include "seams/MessageTexts.h"

namespace {

// "a/b" gives "a" and "b"; an empty path gives no parts and so means the destination itself.
std::vector<std::string> Components(const std::string& relative) {
    std::vector<std::string> parts;
    for (size_t start = 0; start < relative.size();) {
        const size_t end = std::min(relative.find('/', start), relative.size());
        parts.push_back(relative.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool IsLinkAt(int dirFd, const std::string& name) {
    struct stat st {};
    return fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// Resetting to -1 makes a second call harmless.
void CloseIfOpen(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

std::string JoinedDestination(const std::string& destination, const std::string& relative) {
    if (relative.empty()) return destination;
    std::string path = destination;
    // An empty destination stands for the root here: "" and "a" give "/a", as do "/" and "a".
    if (path.empty() || path.back() != '/') path += '/';
    return path + relative;
}

RecoverPlanRun::RecoverPlanRun(RecoverSource& source, MessageSink& messages,
                               const FoundEntryArray& entries, std::string destination,
                               FileDone onFileDone, RecoverProgress* progress)
    : source_(source),
      messages_(messages),
      entries_(entries),
      destination_(std::move(destination)),
      onFileDone_(std::move(onFileDone)),
      progress_(progress) {
    // The destination as the user typed it: links on its way are the user's own.
    destinationFd_ = OpenDestinationDirectory(destination_);
    currentFd_ = destinationFd_;
}

RecoverPlanRun::~RecoverPlanRun() {
    // For files placed right in the destination both members hold the same descriptor, which must
    // be closed only once.
    if (currentFd_ != destinationFd_) CloseIfOpen(currentFd_);
    CloseIfOpen(destinationFd_);
}

void RecoverPlanRun::Run(const RecoverPlan& plan) {
    uint64_t bytesTotal = 0;
    for (const PlannedFile& file : plan.files) bytesTotal += entries_[file.index].size;
    meter_ = std::make_unique<RecoverMeter>(progress_, plan.files.size(), bytesTotal);
    size_t done = 0;
    while (done < plan.files.size() && !meter_->Cancelled()) {
        if (done % EXPECT_STEP == 0) ExpectFrom(plan, done);
        if (!Recover(plan.files[done])) break;
        ++done;
    }
    if (deviceStopped_) {
        for (size_t rest = done + 1; rest < plan.files.size(); ++rest) {
            RecoverOutcome untouched;
            untouched.code = RecoverCode::NotAttempted;
            summary.Count(untouched.code, 0);
            if (recordFiles) files.push_back({plan.files[rest], std::move(untouched)});
        }
    }
    cancelled_ = meter_->Cancelled();
    meter_->Close();
    DateMadeDirectories();
}

void RecoverPlanRun::ExpectFrom(const RecoverPlan& plan, size_t from) {
    std::vector<const FoundEntry*> upcoming;
    for (size_t k = from; k < plan.files.size() && k < from + EXPECT_AHEAD; ++k)
        upcoming.push_back(&entries_[plan.files[k].index]);
    source_.ExpectFiles(upcoming);
}

bool RecoverPlanRun::Recover(const PlannedFile& file) {
    const std::string directory = JoinedDestination(destination_, file.directory);
    RecoverOutcome outcome;
    const int dirFd = destinationFd_ < 0 ? -1 : DirectoryOf(file);
    if (destinationFd_ < 0) {
        outcome.code = RecoverCode::DirNotWritable;
    } else if (dirFd < 0) {
        outcome.code = RecoverCode::DirectoryUnusable;
    } else {
        FoundEntry entry = entries_[file.index];
        const std::string outputName(FitFoundName(file.outputName));
        entry.name = FoundName(outputName.c_str());
        outcome = source_.RecoverAt(entry, dirFd, meter_.get(), &writable_, recordFiles);
        // The listing judges the bytes of the files it reads anyway; what recovery wrote
        // judges every file.
        if (outcome.code == RecoverCode::Done && (entry.rating == RATING_LOST || outcome.oneValue))
            outcome.code = RecoverCode::ContentLost;
    }
    const RecoverCode code = outcome.code;
    if (code != RecoverCode::DirectoryUnusable) report.Record(outcome);
    summary.Count(code, outcome.bytesWritten);
    summary.CountUnreadable(UnreadableBytes(outcome.unreadable));
    // A lost file was asked for and written whole: the run did what it was told.
    if (code != RecoverCode::Done && code != RecoverCode::ContentLost) failed_ = true;
    if (code == RecoverCode::DeviceStopped) deviceStopped_ = true;
    if (!outcome.unreadable.empty())
        damaged.push_back({file, outcome.writtenName, outcome.unreadable});
    if (onFileDone_) onFileDone_(file, directory, outcome);
    if (recordFiles) files.push_back({file, std::move(outcome)});
    const std::string stop = RunStopText(code, directory, sourcePath);
    if (!stop.empty()) Inform(stop);
    return stop.empty() && code != RecoverCode::Cancelled;
}

int RecoverPlanRun::DirectoryOf(const PlannedFile& file) {
    if (currentRelative_ && file.directory == *currentRelative_) return currentFd_;
    if (unusable_.count(file.directory) != 0) return -1;
    const int fd = MoveTo(file.directory, &file.directoryRecords);
    if (fd < 0) {
        currentRelative_.reset();
        unusable_.insert(file.directory);
        return -1;
    }
    currentRelative_ = file.directory;
    KeepLeftoversIn(fd, JoinedDestination(destination_, file.directory));
    return fd;
}

// A run killed midway left its unfinished files under hidden names: the first time this run
// writes into the directory, they are made visible (or removed when empty) and named.
void RecoverPlanRun::KeepLeftoversIn(int dirFd, const std::string& directory) {
    struct stat st {};
    if (fstat(dirFd, &st) != 0 || !tidied_.insert({st.st_dev, st.st_ino}).second) return;
    const std::vector<std::string> kept = KeepLeftoverParts(dirFd);
    if (kept.empty()) return;
    std::string text = "An earlier run into " + directory + " was stopped midway; " +
                       CountText(kept.size(), "unfinished file is", "unfinished files are") +
                       " kept as";
    for (const std::string& name : kept) text += "\n" + name;
    Inform(text);
}

// The run visits the plan's directories in the order of the found tree: from the directory
// open now it goes up (through "..", each step checked against the directory it came down
// from) to the part of the path the two share, and down from there, so that a deep tree
// costs an open or two per directory, not one per level of its path each time.
int RecoverPlanRun::MoveTo(const std::string& relative, const std::vector<int>* records) {
    if (destinationFd_ < 0) return -1;
    const std::vector<std::string> parts = Components(relative);
    size_t shared = 0;
    while (shared < levels_.size() && shared < parts.size() &&
           levels_[shared].name == parts[shared])
        ++shared;
    Ascend(shared);
    return Descend(parts, records);
}

void RecoverPlanRun::Ascend(size_t depth) {
    while (levels_.size() > depth) {
        if (depth == 0) break;
        const int up = openat(currentFd_, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st {};
        const OpenLevel& parent = levels_[levels_.size() - 2];
        if (up < 0 || fstat(up, &st) != 0 || st.st_dev != parent.device ||
            st.st_ino != parent.inode) {
            // Moved or replaced meanwhile: the way down from the destination is taken again.
            if (up >= 0) close(up);
            break;
        }
        close(currentFd_);
        currentFd_ = up;
        levels_.pop_back();
    }
    if (levels_.size() > depth || depth == 0) {
        if (currentFd_ != destinationFd_) CloseIfOpen(currentFd_);
        currentFd_ = destinationFd_;
        levels_.clear();
    }
}

// From the directory open now down the rest of `parts`, one component at a time; with
// `records`, the missing directories are made (and remembered with their found records), else
// a missing one fails. -1 where a component fails: the directory open then is the last one
// reached.
int RecoverPlanRun::Descend(const std::vector<std::string>& parts,
                            const std::vector<int>* records) {
    for (size_t i = levels_.size(); i < parts.size(); ++i) {
        bool made = false;
        int next = -1;
        if (records != nullptr) {
            next = OpenOrMakeSubdirectory(currentFd_, parts[i], made);
        } else {
            next = openat(currentFd_, parts[i].c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        std::string walked;
        for (size_t k = 0; k <= i; ++k) walked += (k == 0 ? "" : "/") + parts[k];
        struct stat st {};
        if (next >= 0 && fstat(next, &st) != 0) {
            close(next);
            next = -1;
        }
        if (next < 0) {
            if (records != nullptr) {
                const std::string path = JoinedDestination(destination_, walked);
                if (IsLinkAt(currentFd_, parts[i])) {
                    Warn(path + " passes through a symbolic link; its files are skipped");
                } else {
                    Warn("Could not create directory\n" + path);
                }
            }
            return -1;
        }
        if (currentFd_ != destinationFd_) close(currentFd_);
        currentFd_ = next;
        levels_.push_back({parts[i], st.st_dev, st.st_ino});
        if (made) {
            const int record = i < records->size() ? (*records)[i] : -1;
            made_.push_back({walked, record});
        }
    }
    return currentFd_;
}

// Making files in a directory moves its modification time: the directories get their dates
// once everything is written.
void RecoverPlanRun::DateMadeDirectories() {
    currentRelative_.reset();
    for (const MadeDirectory& made : made_) {
        if (made.record < 0 || made.record >= entries_.GetSize()) continue;
        const size_t slash = made.relative.rfind('/');
        const std::string parent = slash == std::string::npos ? "" : made.relative.substr(0, slash);
        const std::string name =
            slash == std::string::npos ? made.relative : made.relative.substr(slash + 1);
        const int parentFd = MoveTo(parent, nullptr);
        if (parentFd < 0) continue;
        SetTimesAt(parentFd, name, source_.TimesOf(entries_[made.record]));
    }
}

void RecoverPlanRun::Inform(const std::string& text) {
    messages_.Show(text, MB_ICONINFORMATION);
}

void RecoverPlanRun::Warn(const std::string& text) {
    messages_.Show(text, MB_ICONEXCLAMATION);
}
