#pragma once

#include <QUrl>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/ModalRunner.h"

class Document;
class QWidget;

// Where the user sends the files, and whether each keeps its folders from the drive's root.
struct ChosenDestination {
    std::string path;
    bool keepFolders = true;
};

// What the window's recovery needs from the frame.
struct WindowRecoverySeams {
    QWidget* parent = nullptr;
    ModalRunner runModal;  // the destination and result windows
    // The destination the user chose; none when they cancelled.
    std::function<std::optional<ChosenDestination>()> askDestination;
    std::function<bool(const QUrl&)> openUrl;  // "Open folder"
    std::function<void()> refreshList;         // the list shows its rows again
    // "Save report...": the file the user chose for the run's report, given a suggestion;
    // empty when they cancelled. Its extension chooses the format (.xml: DFXML).
    std::function<std::string(const std::string& suggested)> askReportPath;
};

// The desktop's save dialog for the run's report, starting at `suggested`, with a filter for
// each format; a name typed without extension under the DFXML filter gets ".xml". Empty when
// the user cancelled.
std::string AskReportPath(QWidget* parent, const std::string& suggested);

// Recovers what the user chose in the window: the selected rows (a directory brings the tree
// below it; with the destination's "Keep folder structure" every row comes under its folders
// from the root, however it was picked) or, with `all`, every found file of the drive under a copy
// of its tree. The same plan and runner as `varnel recover` decide names and directories. Asks for
// the destination, checks that the disk is still the scanned one, shows a progress window with
// Cancel while it writes, and ends with the result window: counts, problems, "Open folder" and
// "Save report...", which writes the same report as `varnel recover --report` (DFXML for a file
// named *.xml, else JSON).
void RecoverFromWindow(Document& doc, const std::vector<int>& selected, bool all,
                       const WindowRecoverySeams& seams);
