#include "ui/WindowRecovery.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include <sstream>

#include "app/Document.h"
#include "app/ScannedDfxmlVolume.h"
#include "recover/PlanRun.h"
#include "recover/RecoverCommand.h"
#include "recover/RecoverDfxmlReport.h"
#include "recover/RecoverPlan.h"
#include "recover/RecoverResult.h"
#include "recover/RecoverRunReport.h"
#include "recover/RecoverSummary.h"
#include "recover/ResultText.h"
#include "recover/UnreadableRanges.h"
#include "scan/EntryPaths.h"
#include "scan/FoundEntryArray.h"
#include "seams/MessageSink.h"
#include "seams/MessageTexts.h"
#include "ui/RecoverProgressDialog.h"
#include "ui/RecoverResultDialog.h"

namespace {

void Inform(Document& doc, const std::string& text) {
    doc.seams.messages->Show(text, MB_ICONINFORMATION);
}

// The outcome of one run as the result window shows it.
struct WindowRun {
    RecoverSummary summary;
    QStringList problems;
    bool cancelled = false;
    // The report's text in both formats, kept for "Save report...", which writes the one the
    // chosen file's name asks for.
    std::string jsonReport;
    std::string dfxmlReport;
};

RecoverReportHeader ReportHeader(const Document& doc, const std::vector<int>& selected, bool all,
                                 const std::string& destination) {
    RecoverReportHeader header;
    if (const DriveBinding* binding = doc.driveTable.Find(doc.driveLetter))
        header.source = binding->displayName.empty() ? binding->sourcePath : binding->displayName;
    header.sourceType = doc.CurrentVolumeType();
    header.destination = destination;
    if (const ScanState* scan = doc.Scanned())
        header.unreadableDirectories = scan->unreadableDirectories;
    header.options = {{"all", all},
                      {"entries", selected},
                      {"completeScan", doc.scanRequest.completeScan},
                      {"shortNames", !doc.scanRequest.longNames},
                      {"codepage", doc.scanRequest.codePage.Name()}};
    return header;
}

// Writes the run's report where the user chooses, as DFXML for a name ending in ".xml", else as
// JSON; never onto the scanned source.
void SaveReport(Document& doc, const WindowRun& run, const std::string& destination,
                const WindowRecoverySeams& seams) {
    if (!seams.askReportPath) return;
    const std::string path = seams.askReportPath(destination + "/varnel-report.json");
    if (path.empty()) return;
    const std::string& report = IsDfxmlReportPath(path) ? run.dfxmlReport : run.jsonReport;
    std::string error;
    if (ReportLiesOnSource(doc.driveTable, doc.driveLetter, path)) {
        error = "The report cannot be saved to the drive where the files were located.";
    } else if (WriteReportFile(
                   path, [&](std::ostream& out) { out << report; }, error)) {
        return;
    }
    doc.seams.messages->Show(error, MB_ICONEXCLAMATION);
}

// " (8,192 bytes unreadable: bytes 20,480 to 22,527 (sectors 212 to 215); ...)" for a file
// with zeros where sectors could not be read, "" for any other.
std::string UnreadableText(const std::vector<UnreadableRange>& ranges) {
    if (ranges.empty()) return {};
    std::string text = " (" + GroupedNumber(UnreadableBytes(ranges)) + " bytes unreadable: ";
    for (size_t i = 0; i < ranges.size(); ++i)
        text += (i == 0 ? "" : "; ") + UnreadableRangeText(ranges[i]);
    return text + ")";
}

WindowRun RunPlan(Document& doc, FoundEntryArray& entries, const RecoverPlan& plan,
                  const RecoverReportHeader& header, QWidget* parent) {
    const std::string& destination = header.destination;
    WindowRun result;
    for (const std::string& note : plan.notes) result.problems << QString::fromStdString(note);
    const std::vector<std::string> paths = AllEntryPaths(entries);
    auto fileDone = [&](const PlannedFile& file, const std::string&,
                        const RecoverOutcome& outcome) {
        // Space found in use, or data that could not be read at all (the source ended before
        // it): the file leaves the list. One with unreadable sectors stays: the rest of it
        // was read.
        if (outcome.code == RecoverCode::SpaceAllocated ||
            (outcome.code == RecoverCode::ReadError && outcome.unreadable.empty()))
            entries[file.index].kind = KIND_LOST;
        // A file written whole is a problem only when its end is not of its type.
        if (outcome.code == RecoverCode::Done && outcome.endCheck.check != EndCheck::Unmarked)
            return;
        const std::string why = outcome.code == RecoverCode::DirectoryUnusable
                                    ? "not recovered: its directory cannot be used"
                                    : ResultText(outcome, outcome.endCheck);
        result.problems << QString::fromStdString(paths[static_cast<size_t>(file.index)] + ": " +
                                                  why + UnreadableText(outcome.unreadable));
    };
    RecoverProgressDialog progress(parent);
    RecoverPlanRun run(doc.Source(), *doc.seams.messages, entries, destination, fileDone,
                       &progress);
    run.sourcePath = doc.ScannedSource().sourcePath;  // named in the advice when it fails
    run.recordFiles = true;                           // the result window can save the run's report
    run.Run(plan);
    progress.Close();
    result.summary = run.summary;
    result.cancelled = run.Cancelled();
    for (const std::string& text : run.report.Messages(destination)) {
        // The window says where the files went; the other closing words are problems.
        if (text != RecoveredToText(destination)) result.problems << QString::fromStdString(text);
    }
    RecoverReport::ReportFatCopiesOf(*doc.seams.messages, doc.Source());
    std::ostringstream json;
    WriteRecoverReport(json, header, run, entries);
    result.jsonReport = json.str();
    std::ostringstream dfxml;
    WriteRecoverDfxml(dfxml, header, ScannedDfxmlVolume(doc), doc.Source().Geometry(), run,
                      entries);
    result.dfxmlReport = dfxml.str();
    return result;
}

}  // namespace

std::string AskReportPath(QWidget* parent, const std::string& suggested) {
    const QString json = QStringLiteral("JSON reports (*.json)");
    const QString dfxml = QStringLiteral("DFXML reports for forensic tools (*.xml)");
    QString chosenFilter;
    QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Save recovery report"),
                                                QString::fromStdString(suggested),
                                                json + QStringLiteral(";;") + dfxml, &chosenFilter);
    if (!path.isEmpty() && chosenFilter == dfxml && QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".xml");
    return path.toStdString();
}

void RecoverFromWindow(Document& doc, const std::vector<int>& selected, bool all,
                       const WindowRecoverySeams& seams) {
    FoundEntryArray* entries = doc.CurrentEntries();
    if (!all && selected.empty()) {
        Inform(doc, "No files are selected.");
        return;
    }
    if (entries == nullptr) return;
    if (PlanRecovery(*entries, selected, all).files.empty()) {
        Inform(doc, "There are no deleted files to recover in what is selected.");
        return;
    }
    const std::optional<ChosenDestination> chosen =
        seams.askDestination ? seams.askDestination() : std::nullopt;
    if (!chosen) return;
    const std::string destination = chosen->path;
    RecoverPlan plan = PlanRecovery(*entries, selected, all, chosen->keepFolders);
    const size_t lost = all ? LeaveOutLostFiles(*entries, plan) : 0;
    if (lost != 0)
        plan.notes.push_back(CountText(lost, "file", "files") +
                             " rated lost left out: the clusters hold only one byte value");
    if (doc.Source().IsSameDisk() == 0) {
        doc.seams.messages->Show(TEXT_DISK_CHANGED, MB_ICONEXCLAMATION);
        return;
    }

    const WindowRun run =
        RunPlan(doc, *entries, plan, ReportHeader(doc, selected, all, destination), seams.parent);
    if (seams.refreshList) seams.refreshList();
    RecoverResultDialog result(QString::fromStdString(destination), run.summary, run.problems,
                               run.cancelled, seams.openUrl, seams.parent);
    result.saveReport = [&] { SaveReport(doc, run, destination, seams); };
    seams.runModal(result);
}
