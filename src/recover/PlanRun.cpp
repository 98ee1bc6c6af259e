#include "recover/PlanRun.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "app/CDaoViewDoc.h"
#include "app/MessageSink.h"
#include "recover/DestinationCheck.h"
#include "recover/RecoverResult.h"
#include "scan/FoundEntryArray.h"

namespace {

// Whether one of the directories `relative` names below `destination` is a symbolic link:
// a link planted there could lead the files of a found directory out of the destination.
bool PassesThroughLink(const std::string& destination, const std::string& relative) {
    std::string path = destination;
    size_t start = 0;
    while (start < relative.size()) {
        const size_t end = std::min(relative.find('/', start), relative.size());
        path = JoinedDestination(path, relative.substr(start, end - start));
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

std::string JoinedDestination(const std::string& destination, const std::string& relative) {
    if (relative.empty()) return destination;
    std::string path = destination;
    if (path.empty() || path.back() != '/') path += '/';
    return path + relative;
}

RecoverPlanRun::RecoverPlanRun(CDaoViewDoc& doc, const FoundEntryArray& entries,
                               std::string destination, FileDone onFileDone)
    : doc_(doc),
      entries_(entries),
      destination_(std::move(destination)),
      onFileDone_(std::move(onFileDone)) {}

void RecoverPlanRun::Run(const RecoverPlan& plan) {
    for (const PlannedFile& file : plan.files) {
        if (!Recover(file)) return;
    }
}

bool RecoverPlanRun::Recover(const PlannedFile& file) {
    const std::string directory = JoinedDestination(destination_, file.directory);
    if (!DirectoryReady(file.directory, directory)) {
        failed_ = true;
        if (onFileDone_) onFileDone_(file, directory, RECOVER_DIRECTORY_UNUSABLE);
        return true;
    }
    FoundEntry entry = entries_[file.index];
    SetFoundName(entry.name, file.outputName.c_str());
    const int result = RecoverEntryTo(doc_, entry, directory);
    const int code = report.Record(result);
    if (code != RECOVER_DONE) failed_ = true;
    if (onFileDone_) onFileDone_(file, directory, result);
    const std::string stop = RunStopText(code, directory);
    if (!stop.empty()) Inform(stop);
    return stop.empty();
}

bool RecoverPlanRun::DirectoryReady(const std::string& relative, const std::string& directory) {
    auto known = ready_.find(relative);
    if (known != ready_.end()) return known->second;
    // Before anything is created: the destination rules would make the missing directories
    // wherever a link points.
    bool ready = false;
    if (PassesThroughLink(destination_, relative)) {
        doc_.m_pMessages->AfxMessageBox(
            directory + " passes through a symbolic link; its files are skipped",
            MB_ICONEXCLAMATION);
    } else {
        ready = AcceptDestination(doc_, directory);
    }
    ready_[relative] = ready;
    return ready;
}

void RecoverPlanRun::Inform(const std::string& text) {
    doc_.m_pMessages->AfxMessageBox(text, MB_ICONINFORMATION);
}
