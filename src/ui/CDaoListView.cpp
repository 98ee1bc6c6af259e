/*
 * Fills the list from the flat entry array of the document's current results. ShowDirectory finds
 * a directory's children by comparing levels and stores each record's index in its row under
 * ENTRY_ROLE. Selection, recovery and double-click read that index back, so they work on records
 * and not on row numbers. A double-click on a directory lists it here first and then has the tree,
 * if one is set, choose the same item.
 */
#include "ui/CDaoListView.h"

#include <QHeaderView>
#include <QMouseEvent>

#include "app/CDaoViewDoc.h"
#include "recover/RecoverCommand.h"
#include "scan/FoundEntry.h"
#include "ui/CDaoTreeView.h"
#include "ui/ImageList.h"
#include "ui/VolumeResults.h"

namespace {

constexpr int HEADING_PADDING = 15;
constexpr int NAME_COLUMN_WIDTH_LONG = 190;
constexpr int NAME_COLUMN_WIDTH_SHORT = 130;
constexpr int SIZE_COLUMN_WIDTH = 70;

}  // namespace

CDaoListView::CDaoListView(CDaoViewDoc& document, QWidget* parent)
    : QTreeWidget(parent), m_document(document) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    header()->setSectionsClickable(false);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    setIconSize(QSize(16, 16));
    if (!m_document.m_bCanRun) return;  // the program is about to close
    m_nFatType = m_document.m_nFatType;
    ClearList();
    SetColumns(QString::fromLatin1(LIST_COLUMNS));
}

void CDaoListView::ClearList() {
    clear();
    // clear() removes the rows but keeps the header, so the columns are dropped separately.
    setColumnCount(0);
    repaint();
}

void CDaoListView::SetColumns(const QString& headings) {
    ClearList();
    const QStringList pieces = headings.split(QLatin1Char(','));
    setColumnCount(static_cast<int>(pieces.size()));
    setHeaderLabels(pieces);
    const QFontMetrics metrics = header()->fontMetrics();
    for (int column = 0; column < pieces.size(); ++column) {
        headerItem()->setTextAlignment(column, Qt::AlignLeft | Qt::AlignVCenter);
        setColumnWidth(column, metrics.horizontalAdvance(pieces[column]) + HEADING_PADDING);
    }
}

// Column 0 creates the row and the other columns only fill an existing one, so column 0 must be
// set first; text for a missing row is dropped.
void CDaoListView::SetCellText(int row, int column, const QString& text) {
    if (column == 0) {
        auto* item = new QTreeWidgetItem;
        item->setText(0, text);
        insertTopLevelItem(row, item);
    } else if (QTreeWidgetItem* item = topLevelItem(row)) {
        item->setText(column, text);
    }
}

void CDaoListView::ShowDirectory(int index) {
    m_nFatType = m_document.m_nFatType;
    const VolumeResults results = CurrentResults(m_document);
    // Without results, or with an index out of range, the rows shown before stay.
    if (results.entries == nullptr) return;
    const FoundEntryArray& entries = *results.entries;
    if (index < 0 || index >= entries.GetSize()) return;

    m_nRow = 0;
    SetColumns(QString::fromLatin1(LIST_COLUMNS));
    // A directory's contents follow it at higher levels. For a directory at index 4 with level 1,
    // childLevel is 2: a level 3 record is skipped as a grandchild, and the next level 1 record
    // ends the loop.
    const int childLevel = entries[index].level + 1;
    for (int i = index + 1; i < entries.GetSize(); ++i) {
        const FoundEntry& r = entries[i];
        if (r.level < childLevel) {
            // The root's list goes on into what the complete scan found, up to its end record.
            const bool rootGoesOn = !results.isFat32 && index == 0 && r.level == -1;
            if (rootGoesOn) continue;
            break;
        }
        // The comparison relies on the order of the kind values: KIND_LOST and those above it get
        // no row.
        if (r.level != childLevel || r.kind >= KIND_LOST) continue;
        SetCellText(m_nRow, 0, QString::fromUtf8(r.name));
        QTreeWidgetItem* row = topLevelItem(m_nRow);
        row->setIcon(0, QIcon(ImagePixmap(r.kind)));
        // Skipped records make row and index differ: row 1 may stand for record 9.
        row->setData(0, ENTRY_ROLE, i);
        // Other kinds leave the size, rating and cluster cells empty.
        if (r.kind == KIND_FILE) {
            SetCellText(m_nRow, 1, QString::fromLatin1(r.sizeText));
            SetCellText(m_nRow, 2, r.rating == 0 ? QStringLiteral("good") : QStringLiteral("fair"));
            SetCellText(m_nRow, 3, QString::number(r.startCluster));
        }
        ++m_nRow;
    }
    // Replaces the heading-based widths of the first two columns; the last two keep theirs.
    setColumnWidth(0, m_document.m_bLongNames ? NAME_COLUMN_WIDTH_LONG : NAME_COLUMN_WIDTH_SHORT);
    setColumnWidth(1, SIZE_COLUMN_WIDTH);
}

std::vector<int> CDaoListView::ListedEntries() const {
    std::vector<int> indices;
    for (int row = 0; row < topLevelItemCount(); ++row)
        indices.push_back(topLevelItem(row)->data(0, ENTRY_ROLE).toInt());
    return indices;
}

std::vector<int> CDaoListView::SelectedEntries() const {
    std::vector<int> indices;
    for (int row = 0; row < topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = topLevelItem(row);
        if (item->isSelected()) indices.push_back(item->data(0, ENTRY_ROLE).toInt());
    }
    return indices;
}

void CDaoListView::OnSelectAll() {
    for (int row = 0; row < topLevelItemCount(); ++row) topLevelItem(row)->setSelected(true);
}

void CDaoListView::OnRecoverSelected() {
    const std::vector<int> listed = ListedEntries();
    // An empty list has no front(), so 0 stands in for its first entry.
    const int firstListed = listed.empty() ? 0 : listed.front();
    RunRecoverCommand(m_document, SelectedEntries(), firstListed, m_askDestination,
                      [this](int directory) { ShowDirectory(directory); });
}

void CDaoListView::mouseDoubleClickEvent(QMouseEvent* event) {
    const VolumeResults results = CurrentResults(m_document);
    if (results.entries == nullptr) return;
    const QTreeWidgetItem* item = itemAt(event->position().toPoint());
    if (item == nullptr) return;
    // The index is copied out of the item now, because ShowDirectory deletes the rows and leaves
    // the item pointer dangling.
    m_nOpenedEntry = item->data(0, ENTRY_ROLE).toInt();
    if (m_nOpenedEntry < 0 || m_nOpenedEntry >= results.entries->GetSize()) return;
    const int kind = (*results.entries)[m_nOpenedEntry].kind;
    if (kind != KIND_DIR && kind != KIND_DELETED_DIR) return;
    ShowDirectory(m_nOpenedEntry);
    if (m_pTreeView != nullptr) m_pTreeView->SelectDirectoryItem(m_nOpenedEntry);
}

void CDaoListView::focusInEvent(QFocusEvent* event) {
    QTreeWidget::focusInEvent(event);
    // Calling an empty std::function would throw, so the callback stays optional.
    if (m_onActivated) m_onActivated();
}
