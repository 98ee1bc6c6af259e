/*
 * Lists scan records as rows of a tree widget, each row keeping its record's index under
 * ENTRY_ROLE; filtering, selection, preview and copying go from row to record through that index.
 * A change of the browse selection calls Refill, which lists one directory or the whole drive's
 * files between BeginFill and EndFill. EndFill sorts, then the filter hides rows without removing
 * them, and hidden rows count as neither listed nor selected. The indices hold only for the entry
 * array they were taken from, so the rows must be cleared or filled anew when the entries are
 * replaced.
 */
#include "ui/FileList.h"

#include <unordered_set>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeType>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <unordered_set>

#include "app/Document.h"
#include "app/ScanReport.h"
#include "recover/EntryTimes.h"
#include "scan/EntryChecks.h"
#include "scan/EntryPaths.h"
#include "scan/FoundEntry.h"
#include "scan/RatingReason.h"
#include "scan/TypedNameMatch.h"
#include "ui/BrowseSelection.h"
#include "ui/DriveNames.h"
#include "ui/GuessedLetterDelegate.h"
#include "ui/ImageList.h"
#include "ui/RatingWord.h"

namespace {

constexpr int HEADING_PADDING = 15;
constexpr int NAME_COLUMN_WIDTH_LONG = 190;
constexpr int NAME_COLUMN_WIDTH_SHORT = 130;
constexpr int PATH_COLUMN_WIDTH = 220;
constexpr int SIZE_COLUMN_WIDTH = 70;
constexpr int MODIFIED_COLUMN_WIDTH = 120;
constexpr int TYPE_COLUMN_WIDTH = 150;
constexpr int RATING_COLUMN_WIDTH = 100;

// A row that sorts by the key each cell keeps (sizes and clusters as numbers, dates as
// moments), names without regard to case.
class EntryRow : public QTreeWidgetItem {
  public:
    // Keys decide when both cells hold one of the same non-text type: by text "16 MiB" would come
    // before "2 MiB". A cell without a key, such as a missing date or a folder's rating, is
    // compared by its text, and an empty text comes first in ascending order.
    bool operator<(const QTreeWidgetItem& other) const override {
        const int column = treeWidget() != nullptr ? treeWidget()->sortColumn() : 0;
        const QVariant mine = data(column, FileList::SORT_ROLE);
        const QVariant theirs = other.data(column, FileList::SORT_ROLE);
        if (mine.isValid() && theirs.isValid() && mine.typeId() == theirs.typeId() &&
            mine.typeId() != QMetaType::QString)
            return QVariant::compare(mine, theirs) == QPartialOrdering::Less;
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }
};

// When the file was last written, as its entry says; null when the entry holds no date.
QDateTime ModifiedOf(const Document& document, const FoundEntry& entry) {
    const EntryTimes times = document.Source().TimesOf(entry);
    if (!times.hasModified) return {};
    return QDateTime::fromSecsSinceEpoch(times.modified.tv_sec);
}

// Case folded the Unicode way, which the matching of typed names leaves to the front end.
std::string Folded(const QString& text) {
    return text.toCaseFolded().toStdString();
}

}  // namespace

QString RatingWithReason(const FoundEntryArray& entries, int index) {
    const QString rating = QString::fromUtf8(RatingName(entries[index].rating));
    const QString reason = QString::fromStdString(RatingReasonText(entries, index));
    return reason.isEmpty() ? rating : rating + QStringLiteral(": ") + reason;
}

FileList::FileList(Document& document, BrowseSelection& browsed, QWidget* parent)
    : QTreeWidget(parent), doc(document), selection(browsed), emptyNote(new QLabel(viewport())) {
    emptyNote->setAlignment(Qt::AlignCenter);
    emptyNote->setWordWrap(true);
    emptyNote->setTextFormat(Qt::RichText);
    emptyNote->setContentsMargins(24, 24, 24, 24);
    emptyNote->setForegroundRole(QPalette::PlaceholderText);
    connect(emptyNote, &QLabel::linkActivated, this, [this] {
        if (onShowAll) onShowAll();
    });
    auto* noteLayout = new QVBoxLayout(viewport());
    noteLayout->addWidget(emptyNote);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Qt then measures one row instead of all, which matters with a whole drive listed; the rows
    // must stay of one height.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setSectionsMovable(false);
    header()->setSortIndicatorShown(true);
    setIconSize(QSize(16, 16));
    setItemDelegateForColumn(COLUMN_NAME, new GuessedLetterDelegate(this));
    // Column numbers index these headings, so LIST_COLUMNS must keep the order and number of the
    // Column enum.
    const QStringList headings = QString::fromLatin1(LIST_COLUMNS).split(QLatin1Char(','));
    setColumnCount(static_cast<int>(headings.size()));
    setHeaderLabels(headings);
    const QFontMetrics metrics = header()->fontMetrics();
    for (int column = 0; column < headings.size(); ++column) {
        headerItem()->setTextAlignment(column, Qt::AlignLeft | Qt::AlignVCenter);
        setColumnWidth(column, metrics.horizontalAdvance(headings[column]) + HEADING_PADDING);
    }
    longNamesShown = doc.scanRequest.longNames;
    setColumnWidth(COLUMN_NAME, longNamesShown ? NAME_COLUMN_WIDTH_LONG : NAME_COLUMN_WIDTH_SHORT);
    setColumnWidth(COLUMN_PATH, PATH_COLUMN_WIDTH);
    setColumnWidth(COLUMN_SIZE, SIZE_COLUMN_WIDTH);
    setColumnWidth(COLUMN_MODIFIED, MODIFIED_COLUMN_WIDTH);
    setColumnWidth(COLUMN_TYPE, TYPE_COLUMN_WIDTH);
    setColumnWidth(COLUMN_RATING, RATING_COLUMN_WIDTH);
    // The last column shown takes the width the others leave: the window's width is not lost
    // to an empty strip on the right.
    header()->setStretchLastSection(true);
    setColumnHidden(COLUMN_PATH, true);
    setColumnHidden(COLUMN_CLUSTER, true);
    header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header(), &QHeaderView::customContextMenuRequested, this, &FileList::ShowColumnMenu);
    // The list's own order (the entries as found) until a heading is clicked.
    header()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorts at once by the column the indicator points to, so the indicator is set to -1
    // before it.
    setSortingEnabled(true);
    connect(&selection, &BrowseSelection::changed, this, &FileList::Refill);
    UpdateEmptyNote();
}

void FileList::ClearList() {
    clear();
    // Totals() takes its sums as current while the number of entries is the same; clearing them
    // here makes a new scan with an equal count be summed afresh.
    totals.clear();
    UpdateEmptyNote();
    // Paints at once instead of waiting for the event loop, so the old rows are off the screen
    // even if long work follows.
    repaint();
    emit rowsChanged();
}

// Every fill runs between this and EndFill. With sorting on, the widget would move rows as they
// are inserted, and nextRow would no longer be the place of the next one.
void FileList::BeginFill() {
    setSortingEnabled(false);
    clear();
    nextRow = 0;
    // A changed long-name option gives the name column its width for the new names, once.
    if (longNamesShown != doc.scanRequest.longNames) {
        longNamesShown = doc.scanRequest.longNames;
        setColumnWidth(COLUMN_NAME,
                       longNamesShown ? NAME_COLUMN_WIDTH_LONG : NAME_COLUMN_WIDTH_SHORT);
    }
    // The path column follows the view rather than the user, which is why the header's menu leaves
    // it out.
    setColumnHidden(COLUMN_PATH, !SearchesWholeDrive());
}

// Sorting comes back on once all rows are in, so they are sorted once by the heading chosen;
// ApplyFilter then hides what does not match and emits rowsChanged for the whole fill.
void FileList::EndFill() {
    setSortingEnabled(true);
    ApplyFilter();
}

// Shared by AddRow and UpdateRatings so that a rating changed later looks the same as a fresh one.
// The sort key is the word's enum value, so the column sorts in the enum's order and not by the
// alphabet.
void FileList::FillRatingCells(QTreeWidgetItem& row, int index) {
    const FoundEntry& r = (*doc.CurrentEntries())[index];
    const RatingWord word = RatingWordOf(r.rating, r.reason);
    row.setText(COLUMN_RATING, RatingWordText(word));
    row.setForeground(COLUMN_RATING, RatingWordColour(word));
    row.setData(COLUMN_RATING, SORT_ROLE, static_cast<int>(word));
    row.setToolTip(COLUMN_RATING, RatingWithReason(*doc.CurrentEntries(), index));
}

void FileList::UpdateRatings(const std::vector<int>& indices) {
    if (indices.empty() || doc.CurrentEntries() == nullptr) return;
    const std::unordered_set<int> changed(indices.begin(), indices.end());
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = topLevelItem(i);
        const QVariant index = row->data(COLUMN_NAME, ENTRY_ROLE);
        if (index.isValid() && changed.count(index.toInt()) != 0)
            FillRatingCells(*row, index.toInt());
    }
}

// Builds the row for record index and puts it at the next place. path is empty when a directory is
// listed, and the name then serves as the tooltip. A folder takes its cells from FillFolderCells
// and gets no rating or cluster.
void FileList::AddRow(int index, const QString& path) {
    const FoundEntry& r = (*doc.CurrentEntries())[index];
    auto* row = new EntryRow;
    const QString name = QString::fromUtf8(std::string_view(r.name));
    row->setText(COLUMN_NAME, name);
    row->setToolTip(COLUMN_NAME, path.isEmpty() ? name : path);
    MarkGuessedLetter(*row, COLUMN_NAME, r);
    row->setIcon(COLUMN_NAME, ImageIcon(r.kind));
    row->setData(COLUMN_NAME, ENTRY_ROLE, index);
    row->setText(COLUMN_PATH, path);
    row->setToolTip(COLUMN_PATH, path);
    if (r.kind == KIND_FILE) {
        row->setText(COLUMN_SIZE, DisplaySize(r.size));
        row->setToolTip(COLUMN_SIZE, ExactBytes(r.size));
        // The same key type as in FillFolderCells: EntryRow compares by key only when the types
        // are equal, so a different cast here would sort files and folders against each other by
        // text.
        row->setData(COLUMN_SIZE, SORT_ROLE, static_cast<qulonglong>(r.size));
        row->setTextAlignment(COLUMN_SIZE, Qt::AlignRight | Qt::AlignVCenter);
        const QDateTime modified = ModifiedOf(doc, r);
        if (modified.isValid()) {
            row->setText(COLUMN_MODIFIED, modified.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
            row->setData(COLUMN_MODIFIED, SORT_ROLE, modified.toSecsSinceEpoch());
        }
        const QMimeType type = MimeTypeOfName(name);
        row->setText(COLUMN_TYPE, type.comment());
        row->setToolTip(COLUMN_TYPE, type.name());
        FillRatingCells(*row, index);
        row->setText(COLUMN_CLUSTER, QString::number(r.startCluster));
        row->setData(COLUMN_CLUSTER, SORT_ROLE, static_cast<qulonglong>(r.startCluster));
        row->setTextAlignment(COLUMN_CLUSTER, Qt::AlignRight | Qt::AlignVCenter);
    } else {
        FillFolderCells(*row, index);
    }
    insertTopLevelItem(nextRow++, row);
}

// A folder says what recovering it brings: its deleted files' number and size, and its date.
void FileList::FillFolderCells(QTreeWidgetItem& row, int index) {
    const FoundEntry& r = (*doc.CurrentEntries())[index];
    const FolderTotals& below = Totals()[static_cast<size_t>(index)];
    const QString files = tr("%n deleted file(s)", nullptr, below.files);
    row.setText(COLUMN_SIZE, DisplaySize(below.bytes));
    row.setToolTip(COLUMN_SIZE, files + QStringLiteral(", ") + ExactBytes(below.bytes));
    row.setData(COLUMN_SIZE, SORT_ROLE, static_cast<qulonglong>(below.bytes));
    row.setTextAlignment(COLUMN_SIZE, Qt::AlignRight | Qt::AlignVCenter);
    const QDateTime modified = ModifiedOf(doc, r);
    if (modified.isValid()) {
        row.setText(COLUMN_MODIFIED, modified.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        row.setData(COLUMN_MODIFIED, SORT_ROLE, modified.toSecsSinceEpoch());
    }
    const QString kind = r.kind == KIND_DELETED_DIR ? tr("Deleted folder") : tr("Folder");
    row.setText(COLUMN_TYPE, kind + QStringLiteral(", ") + files);
}

// Adds each listed deleted file to every folder above it by walking up the parents. A file of 500
// bytes in folder 7, whose parent is 3, whose parent is the root 0, gives one file and 500 bytes
// to 7 and to 3; the walk ends at 0, so the root gets no total. Entries must exist: ShowDirectory,
// the way in, has checked that. The reference is to the cached member, which the next clearing or
// recount changes.
const std::vector<FileList::FolderTotals>& FileList::Totals() {
    const ScanReport report = ReportScan(doc);
    const FoundEntryArray& entries = *report.entries;
    if (totals.size() == static_cast<size_t>(entries.GetSize())) return totals;
    totals.assign(static_cast<size_t>(entries.GetSize()), {});
    const std::vector<int>& parents = *report.parents;
    for (int i = 1; i < entries.GetSize(); ++i) {
        if (entries[i].kind != KIND_FILE || !IsListedRecord(entries, i)) continue;
        for (int d = parents[static_cast<size_t>(i)]; d > 0; d = parents[static_cast<size_t>(d)]) {
            ++totals[static_cast<size_t>(d)].files;
            totals[static_cast<size_t>(d)].bytes += entries[i].size;
        }
    }
    return totals;
}

// The header's menu: every column but the name can be shown or hidden.
void FileList::ShowColumnMenu(const QPoint& at) {
    QMenu menu(this);
    const QStringList headings = QString::fromLatin1(LIST_COLUMNS).split(QLatin1Char(','));
    for (int column = COLUMN_RATING; column < COLUMN_COUNT; ++column) {
        if (column == COLUMN_PATH) continue;  // follows the view
        QAction* action = menu.addAction(headings[column]);
        action->setCheckable(true);
        action->setChecked(!isColumnHidden(column));
        // Connected after setChecked, so setting the tick does not itself toggle the column.
        connect(action, &QAction::toggled, this,
                [this, column](bool on) { setColumnHidden(column, !on); });
    }
    menu.exec(header()->mapToGlobal(at));
}

// Lists the direct children of directory index. Without a scan, or with an index outside the
// entries, it returns before BeginFill, so the rows shown stay.
void FileList::ShowDirectory(int index) {
    const ScanReport report = ReportScan(doc);
    if (report.entries == nullptr) return;
    const FoundEntryArray& entries = *report.entries;
    if (index < 0 || index >= entries.GetSize()) return;

    BeginFill();
    const std::vector<int>& parents = *report.parents;
    // Every section, as the tree hangs each folder under its directory whoever found it: the
    // root's list shows the folders the complete scan found there on every kind.
    for (const ScanSection& section : *report.sections) {
        // Records up to the directory itself are skipped, as its children are looked for only
        // after it: for directory 40, a section 0 to 100 is read from 41 and one from 100 to 150
        // from 100.
        for (int i = std::max(section.first, index + 1); i < section.end; ++i)
            if (parents[static_cast<size_t>(i)] == index && entries[i].kind < KIND_LOST)
                AddRow(i, {});
    }
    EndFill();
}

void FileList::ShowAllFiles() {
    const ScanReport report = ReportScan(doc);
    if (report.entries == nullptr) return;
    const FoundEntryArray& entries = *report.entries;
    BeginFill();
    const std::vector<std::string> paths = AllEntryPaths(entries);
    for (int i = 1; i < entries.GetSize(); ++i) {
        if (entries[i].kind == KIND_FILE && IsListedRecord(entries, i))
            AddRow(i, QString::fromStdString(paths[static_cast<size_t>(i)]));
    }
    EndFill();
}

// The family does not count, nor does a pattern of blanks only: choosing pictures in a folder
// keeps listing that folder.
bool FileList::SearchesWholeDrive() const {
    return selection.Flat() || !filterPattern.trimmed().isEmpty();
}

void FileList::Refill() {
    if (SearchesWholeDrive()) {
        ShowAllFiles();
    } else {
        ShowDirectory(selection.Directory());
    }
}

void FileList::SetFilter(const QString& pattern, FileFamily family) {
    // Rows are built anew only when the scope changes: typing "jpg" in a folder turns the list to
    // the whole drive, while going on to "jpeg" only hides or shows the rows already there. Both
    // ways end in ApplyFilter.
    const bool wholeDriveBefore = SearchesWholeDrive();
    filterPattern = pattern;
    filterFamily = family;
    if (SearchesWholeDrive() != wholeDriveBefore) {
        Refill();
    } else {
        ApplyFilter();
    }
}

// A pattern with '*' or '?' matches whole names; any other text matches a part of a name.
FileList::NameFilter FileList::TypedFilter() const {
    const QString typed = filterPattern.trimmed();
    const bool wildcard = typed.contains('*') || typed.contains('?');
    using Text = TypedNameRules::Text;
    // Typed text and names are both folded before they are compared, so "*.JPG" becomes the
    // whole-name pattern "*.jpg", and "img" finds a part of "IMG_0012.JPG".
    return {Folded(typed), {wildcard ? Text::Pattern : Text::Part, false, false}};
}

// Whether record `index` passes the filter; folders always do, as the type narrows files.
bool FileList::Matches(int index, const NameFilter& filter) const {
    const FoundEntry& entry = (*doc.CurrentEntries())[index];
    if (entry.kind != KIND_FILE) return true;
    const QString name = QString::fromUtf8(std::string_view(entry.name));
    if (!filter.typed.empty() && !TypedFindsName(filter.typed, Folded(name), filter.rules))
        return false;
    return filterFamily == FileFamily::Any || IsOfFamily(name, filterFamily);
}

void FileList::ApplyFilter() {
    if (doc.CurrentEntries() != nullptr) {
        const NameFilter filter = TypedFilter();
        for (int row = 0; row < topLevelItemCount(); ++row) {
            QTreeWidgetItem* item = topLevelItem(row);
            const bool shown = Matches(item->data(0, ENTRY_ROLE).toInt(), filter);
            // Hiding keeps the row, so a wider filter brings it back without a refill. Its
            // selection is dropped, or it would come back selected once shown again.
            item->setHidden(!shown);
            if (!shown) item->setSelected(false);
        }
    }
    UpdateEmptyNote();
    emit rowsChanged();
}

// The files of the whole drive that pass the filter.
int FileList::CountMatchesOnDrive() const {
    // Called only with entries present, which EmptyText has checked. The tests match those of
    // ShowAllFiles with the filter on top, so the number is that of the rows the flat view would
    // show under the same filter.
    const FoundEntryArray& entries = *doc.CurrentEntries();
    const NameFilter filter = TypedFilter();
    int count = 0;
    for (int i = 1; i < entries.GetSize(); ++i)
        if (entries[i].kind == KIND_FILE && IsListedRecord(entries, i) && Matches(i, filter))
            ++count;
    return count;
}

// Picks the text from the most general cause to the narrowest: rows are shown (no text), nothing
// was scanned, no filter is set, or the filter lets nothing through.
QString FileList::EmptyText() const {
    if (!ListedEntries().empty()) return {};
    const FoundEntryArray* entries = doc.CurrentEntries();
    if (entries == nullptr)
        return tr(
            "Choose a drive in the toolbar, or open a disk image with File > Open disk "
            "image, to look for deleted files.");
    const bool filtered = !filterPattern.trimmed().isEmpty() || filterFamily != FileFamily::Any;
    if (!filtered)
        return SearchesWholeDrive() ? tr("No deleted files were found on this drive.")
                                    : tr("No deleted files or folders in this folder.");
    // The note is rich text, so a typed "<" must not be read as markup.
    const QString pattern = filterPattern.trimmed().toHtmlEscaped();
    const QString family =
        filterFamily == FileFamily::Any ? tr("files") : FamilyName(filterFamily).toLower();
    const QString what =
        pattern.isEmpty() ? family : tr("%1 named \u201c%2\u201d").arg(family, pattern);
    // A pattern searches the whole drive already, so only a family chosen in a directory can have
    // matches elsewhere. For the pattern "cat" with any family the text is "No files named “cat”
    // on this drive."
    const int elsewhere = SearchesWholeDrive() ? 0 : CountMatchesOnDrive();
    if (elsewhere == 0) return tr("No %1 on this drive.").arg(what);
    const int directory = selection.Directory();
    const QString folder = directory == 0
                               ? tr("the top folder")
                               : QString::fromUtf8(std::string_view((*entries)[directory].name));
    // All three values go in with one arg() call, so a "%3" inside a folder's name is not taken
    // for a place to fill.
    return tr("No %1 in %2; %3 elsewhere: <a href=\"all\">show all</a>")
        .arg(what, folder.toHtmlEscaped(), QString::number(elsewhere));
}

void FileList::UpdateEmptyNote() {
    const QString text = EmptyText();
    emptyNote->setText(text);
    emptyNote->setVisible(!text.isEmpty());
}

std::vector<int> FileList::ListedEntries() const {
    std::vector<int> indices;
    for (int row = 0; row < topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = topLevelItem(row);
        if (!item->isHidden()) indices.push_back(item->data(0, ENTRY_ROLE).toInt());
    }
    return indices;
}

std::vector<int> FileList::SelectedEntries() const {
    std::vector<int> indices;
    for (int row = 0; row < topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = topLevelItem(row);
        if (item->isSelected() && !item->isHidden())
            indices.push_back(item->data(0, ENTRY_ROLE).toInt());
    }
    return indices;
}

// The current row is not the selection: Preview acts on this one, while Copy path acts on the
// selected rows.
int FileList::CurrentEntry() const {
    const QTreeWidgetItem* item = currentItem();
    return item != nullptr ? item->data(0, ENTRY_ROLE).toInt() : -1;
}

void FileList::SelectEntries(const std::vector<int>& entries) {
    const std::unordered_set<int> chosen(entries.begin(), entries.end());
    for (int row = 0; row < topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = topLevelItem(row);
        item->setSelected(!item->isHidden() && chosen.contains(item->data(0, ENTRY_ROLE).toInt()));
    }
}

void FileList::OnSelectAll() {
    for (int row = 0; row < topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = topLevelItem(row);
        if (!item->isHidden()) item->setSelected(true);
    }
}

void FileList::OnRecoverSelected() {
    if (onRecover) onRecover();
}

void FileList::CopyPaths() {
    const FoundEntryArray* entries = doc.CurrentEntries();
    if (entries == nullptr) return;
    QStringList paths;
    for (int index : SelectedEntries()) paths << QString::fromStdString(EntryPath(*entries, index));
    QApplication::clipboard()->setText(paths.join('\n'));
}

// The enabled states are worked out once, when the menu is built, so it is made anew for each use.
// The caller owns it; deleting it also takes it off its parent widget.
std::unique_ptr<QMenu> FileList::ContextMenu() {
    auto menu = std::make_unique<QMenu>(this);
    const bool selected = !SelectedEntries().empty();
    menu->addAction(QStringLiteral("&Recover..."), this, [this] { OnRecoverSelected(); })
        ->setEnabled(selected);
    menu->addAction(QStringLiteral("&Preview"), this,
                    [this] {
                        if (onPreview && CurrentEntry() >= 0) onPreview(CurrentEntry());
                    })
        ->setEnabled(CurrentEntry() >= 0);
    menu->addAction(QStringLiteral("&Copy path"), this, [this] { CopyPaths(); })
        ->setEnabled(selected);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Select &all"), this, [this] { OnSelectAll(); });
    return menu;
}

// A right click on a row that is not selected selects it alone, as file managers do.
void FileList::contextMenuEvent(QContextMenuEvent* event) {
    QTreeWidgetItem* item = itemAt(viewport()->mapFrom(this, event->pos()));
    if (item != nullptr && !item->isSelected()) {
        clearSelection();
        item->setSelected(true);
    }
    // NoUpdate makes the row current, which Preview needs, without touching the selection, so a
    // right click on one of several selected rows keeps them all.
    if (item != nullptr) setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    // exec() waits until the menu closes; the temporary that owns the menu lives until the end of
    // this statement.
    ContextMenu()->exec(event->globalPos());
}

bool FileList::OpenRow(const QTreeWidgetItem* item) {
    const ScanReport report = ReportScan(doc);
    if (report.entries == nullptr || item == nullptr) return false;
    const int opened = item->data(0, ENTRY_ROLE).toInt();
    if (opened < 0 || opened >= report.entries->GetSize()) return false;
    const int kind = (*report.entries)[opened].kind;
    if (kind == KIND_FILE && onPreview) {
        onPreview(opened);
        return true;
    }
    if (kind != KIND_DIR && kind != KIND_DELETED_DIR) return false;
    // The index was copied out before: when the selection reports a change, Refill deletes the
    // rows, and item must not be used after this call.
    selection.OpenDirectory(opened);
    return true;
}

void FileList::mouseDoubleClickEvent(QMouseEvent* event) {
    const QTreeWidgetItem* item = itemAt(event->position().toPoint());
    if (item == nullptr) return;
    const ScanReport report = ReportScan(doc);
    const int index = item->data(0, ENTRY_ROLE).toInt();
    // A double click opens folders only: on a file it would pop the preview up unasked.
    if (report.entries == nullptr || index < 0 || index >= report.entries->GetSize() ||
        (*report.entries)[index].kind == KIND_FILE)
        return;
    OpenRow(item);
}

// Enter opens the current folder, as in a file manager, or previews the current file.
void FileList::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // An Enter that opened nothing goes on to the base class, as do Enter with a modifier and all
    // other keys.
    if (enter && event->modifiers() == Qt::NoModifier && OpenRow(currentItem())) return;
    QTreeWidget::keyPressEvent(event);
}

void FileList::focusInEvent(QFocusEvent* event) {
    QTreeWidget::focusInEvent(event);
    if (onActivated) onActivated();
}
