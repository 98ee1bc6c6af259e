#include "ui/DirectoryTree.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <algorithm>
#include <vector>

#include "app/Document.h"
#include "app/ScanReport.h"
#include "scan/FoundEntry.h"
#include "ui/BrowseSelection.h"
#include "ui/GuessedLetterDelegate.h"
#include "ui/ImageList.h"

namespace {

constexpr uint8_t ATTRIBUTE_DIRECTORY = 0x10;

// What the drive's item says: the drive by its name, then what the scan found. A drive that
// was refused or only partly scanned never claims that it holds no deleted files; the whole
// story is in the item's tooltip and the status bar.
struct RootLine {
    QString found;  // " — 4 deleted files", after the drive's name
    QString toolTip;
};

RootLine RootLineOf(const ScanReport& report) {
    const QString dash = QStringLiteral(" \u2014 ");
    if (!report.refusal.empty())
        return {dash + QObject::tr("not scanned"),
                QObject::tr("Not scanned: %1").arg(QString::fromStdString(report.refusal))};
    const int found = static_cast<int>(report.deletedFileCount);
    const QString count = dash + (found == 0 ? QObject::tr("no deleted files")
                                             : QObject::tr("%n deleted file(s)", nullptr, found));
    if (report.stopped)
        return {count + QObject::tr(", scan stopped"),
                QObject::tr("The scan was stopped: what it found so far is listed, the rest of "
                            "the drive was not read.")};
    if (report.searchStopped)
        return {count + QObject::tr(", search stopped"),
                QObject::tr("The search of the free space was stopped: part of it was not "
                            "read.")};
    return {count, found == 0 ? QObject::tr("No deleted files were found.")
                              : QObject::tr("The folders that hold deleted files, and the "
                                            "deleted folders.")};
}

// The item of the nearest directory above record `index` that has one; the drive's at the top.
// A record's directory always comes before it in the list.
QTreeWidgetItem* ItemOfDirectory(const std::vector<QTreeWidgetItem*>& items,
                                 const std::vector<int>& parents, int index) {
    int directory = parents[static_cast<size_t>(index)];
    while (directory != 0 && items[static_cast<size_t>(directory)] == nullptr)
        directory = parents[static_cast<size_t>(directory)];
    return items[static_cast<size_t>(directory)];
}

}  // namespace

DirectoryTree::DirectoryTree(Document& document, BrowseSelection& browsed, QWidget* parent)
    : QTreeWidget(parent), doc(document), selection(browsed) {
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::NoContextMenu);
    setIconSize(QSize(16, 16));
    setItemDelegate(new GuessedLetterDelegate(this));
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnSelectionChanged(current); });
    connect(&selection, &BrowseSelection::directoryOpened, this,
            &DirectoryTree::FollowOpenedDirectory);
}

void DirectoryTree::OnInitialUpdate() {
    if (!doc.canRun) {
        if (doc.closeMainWindow) doc.closeMainWindow();
        return;
    }
    doc.SetTitle("Please choose a drive");
    if (onTitleChanged) onTitleChanged();
}

QTreeWidgetItem* DirectoryTree::AddItem(QTreeWidgetItem* parent, const QString& text, int image,
                                        int selectedImage, int index) {
    auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, text);
    item->setToolTip(0, text);  // the pane is often narrower than a long name
    item->setIcon(0, ItemIcon(image, selectedImage));
    item->setData(0, ENTRY_ROLE, index);
    item->setData(0, IMAGE_ROLE, image);
    return item;
}

void DirectoryTree::FillTree() {
    const ScanReport report = ReportScan(doc);
    if (report.entries == nullptr) return;
    const FoundEntryArray& entries = *report.entries;

    filling = true;
    clear();
    selectedItem = nullptr;
    repaint();
    const bool found = report.foundCount != 0;
    const RootLine line = RootLineOf(report);
    rootName = driveName ? driveName(doc.driveLetter) : QChar::fromLatin1(doc.driveLetter) + ':';
    rootFound = line.found;
    rootLine = rootName + rootFound;
    rootLineTip = line.toolTip;
    rootItem = AddItem(nullptr, rootLine, IMAGE_DRIVE, IMAGE_DRIVE, 0);
    rootItem->setToolTip(0, line.toolTip);
    rootLineWidth =
        (rootIsDecorated() ? indentation() : 0) + sizeHintForIndex(indexFromItem(rootItem)).width();
    FitRootLine();
    if (found) {
        // Every directory under the item of its own directory: the complete scan's lost
        // directories, whose directory is gone, under the drive.
        std::vector<QTreeWidgetItem*> items(static_cast<size_t>(entries.GetSize()), nullptr);
        items[0] = rootItem;
        for (const ScanSection& section : *report.sections) {
            const bool foundByCompleteScan = section.kind != SectionKind::Walk;
            for (int i = section.first; i < section.end && i <= report.foundCount; ++i) {
                const FoundEntry& r = entries[i];
                if ((r.attributes & ATTRIBUTE_DIRECTORY) == 0) continue;
                int image = IMAGE_FOLDER;
                int selectedImage = IMAGE_FOLDER_OPEN;
                if (r.kind == KIND_DELETED_DIR) {
                    image = foundByCompleteScan ? IMAGE_FOUND_FOLDER : IMAGE_DELETED_FOLDER;
                    selectedImage =
                        foundByCompleteScan ? IMAGE_FOUND_FOLDER_OPEN : IMAGE_DELETED_FOLDER_OPEN;
                }
                items[static_cast<size_t>(i)] =
                    AddItem(ItemOfDirectory(items, *report.parents, i),
                            QString::fromUtf8(std::string_view(r.name)), image, selectedImage, i);
                MarkGuessedLetter(*items[static_cast<size_t>(i)], 0, r);
            }
        }
    }
    rootItem->setExpanded(true);
    filling = false;
    repaint();
}

void DirectoryTree::OnSelectionChanged(QTreeWidgetItem* current) {
    if (filling || current == nullptr) return;
    selectedItem = current;
    if (following) return;
    const int image = current->data(0, IMAGE_ROLE).toInt();
    const int index = current->data(0, ENTRY_ROLE).toInt();
    if (image == IMAGE_DRIVE) {
        // Until a directory was shown the list shows the root already, and stays as it is.
        if (selection.DirectoryShown()) selection.ShowDirectory(0);
    } else if (image == IMAGE_FOLDER || image == IMAGE_DELETED_FOLDER ||
               image == IMAGE_FOUND_FOLDER) {
        selection.ShowDirectory(index);
    }
}

// The list shows the opened directory already: asking for it again would list it twice.
void DirectoryTree::FollowOpenedDirectory(int index) {
    const QScopedValueRollback quiet(following, true);
    SelectDirectoryItem(index);
}

void DirectoryTree::SelectDirectoryItem(int index) {
    if (rootItem == nullptr) return;
    QTreeWidgetItemIterator it(rootItem);
    for (++it; *it != nullptr; ++it) {  // depth first, the root item itself left out
        QTreeWidgetItem* item = *it;
        if (item->data(0, ENTRY_ROLE).toInt() != index) continue;
        if (item->childCount() > 0) {
            item->setExpanded(true);
            scrollToItem(item->child(0));
        }
        setCurrentItem(item);
        return;
    }
}

// A right click selects nothing: only the left button chooses a directory.
void DirectoryTree::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void DirectoryTree::focusInEvent(QFocusEvent* event) {
    QTreeWidget::focusInEvent(event);
    if (onActivated) onActivated();
}

void DirectoryTree::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    FitRootLine();
}

// Where the drive's text begins in its row: its whole width but for the text (the branch's
// indent, the icon and the margins the style keeps around both).
int DirectoryTree::RootTextStart() const {
    return rootLineWidth - fontMetrics().horizontalAdvance(rootLine);
}

// The drive's line shortened to the pane's width, and whole in its tooltip: cut by the pane's
// edge it stopped in the middle of a word ("no delete") with no sign that there was more, as
// it did in a narrow window at a large scale. The drive's name gives way first ("C: EOS_D… —
// no deleted files"), so that what the scan found stays; only where even that does not fit is
// the line cut at its end. It comes back whole when there is room.
void DirectoryTree::FitRootLine() {
    if (rootItem == nullptr) return;
    const QFontMetrics metrics = fontMetrics();
    const int room = std::max(viewport()->width() - RootTextStart(), 0);
    QString shown = rootLine;
    if (metrics.horizontalAdvance(rootLine) > room) {
        const int nameRoom = room - metrics.horizontalAdvance(rootFound);
        const QString letter = rootName.left(2) + QChar(0x2026);  // "C:…" at least
        shown = nameRoom >= metrics.horizontalAdvance(letter)
                    ? metrics.elidedText(rootName, Qt::ElideRight, nameRoom) + rootFound
                    : metrics.elidedText(rootLine, Qt::ElideRight, room);
    }
    if (shown == rootItem->text(0)) return;
    rootItem->setText(0, shown);
    rootItem->setToolTip(
        0, shown == rootLine ? rootLineTip : rootLine + QLatin1Char('\n') + rootLineTip);
}

// Measured with the drive's line whole, so that the pane can grow to show it.
int DirectoryTree::WholeWidth() const {
    return std::max(sizeHintForColumn(0), rootLineWidth) + frameWidth() * 2 +
           verticalScrollBar()->sizeHint().width();
}
