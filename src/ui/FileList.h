#pragma once

#include <QTreeWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scan/TypedNameMatch.h"
#include "ui/EntryTypes.h"

class BrowseSelection;
class Document;
class FoundEntryArray;
class QLabel;
class QMenu;

// The right pane: the entries of one directory of the entry list, in the list's order, or,
// in the flat view, every deleted file of the drive with its path. Each row shows name, rating
// (a coloured word), size (people's units, the exact bytes in its tooltip; of a folder, the
// deleted files below it and their number), date, type and start cluster, and holds the index
// of its record; every column sorts, and the header's menu shows or hides the columns. A name
// pattern and a file family narrow the rows shown. Several rows can be selected; the recover
// command runs from here. What it lists follows the browse selection it shares with the tree.
class FileList : public QTreeWidget {
    Q_OBJECT
  public:
    static constexpr int ENTRY_ROLE = Qt::UserRole;
    static constexpr int SORT_ROLE = Qt::UserRole + 1;  // what a column sorts by
    enum Column {
        COLUMN_NAME,
        COLUMN_RATING,  // one coloured word; the reason in its tooltip
        COLUMN_PATH,    // while the whole drive is listed only
        COLUMN_SIZE,    // of a folder: the deleted files below it
        COLUMN_MODIFIED,
        COLUMN_TYPE,
        COLUMN_CLUSTER,  // hidden at first: the header's menu shows it
        COLUMN_COUNT
    };

    FileList(Document& document, BrowseSelection& browsed, QWidget* parent = nullptr);

    void ClearList();
    // Lists anew what the selection browses (a directory or the flat view).
    void Refill();
    // Shows the ratings of the records `indices` anew where their rows are listed: the content
    // checks that run after the list is shown changed them.
    void UpdateRatings(const std::vector<int>& indices);
    // Narrows the rows shown: a name pattern ("*.jpg", or a part of the name; case is not
    // told apart) and a family of file types. A name pattern searches the whole drive from
    // any view; the family narrows the files only, so the folders of a directory stay.
    void SetFilter(const QString& pattern, FileFamily family);
    // Whether the rows are the whole drive's files: the flat view, or a name being searched.
    bool SearchesWholeDrive() const;
    // What the list says when it shows no row; empty while it shows some.
    QString EmptyText() const;
    void OnSelectAll();
    void OnRecoverSelected();
    // The rows' context menu: Recover..., Preview, Copy path (of the selected rows), Select all.
    std::unique_ptr<QMenu> ContextMenu();

    // Selects the rows of these entries, and only them (what the thumbnails chose).
    void SelectEntries(const std::vector<int>& entries);
    // Entry indices of the rows shown, and of the selected rows shown, in the rows' order.
    std::vector<int> ListedEntries() const;
    std::vector<int> SelectedEntries() const;
    // The entry index of the current row, or -1.
    int CurrentEntry() const;

    Document& doc;
    int nextRow = 0;
    bool longNamesShown = true;  // the option the name column's width was set for
    QString filterPattern;
    FileFamily filterFamily = FileFamily::Any;

    // Runs the recover command on the selection (the frame's).
    std::function<void()> onRecover;
    std::function<void(int)> onPreview;  // shows the entry of that index in the preview
    std::function<void()> onActivated;   // the pane got the focus
    std::function<void()> onShowAll;     // "show all": the flat view, under the same filter

  signals:
    void rowsChanged();  // the rows shown are others: listed anew, filtered or cleared

  protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void ShowDirectory(int index);
    // The flat view: every deleted file of the drive, whatever directory holds it.
    void ShowAllFiles();
    void BeginFill();
    void AddRow(int index, const QString& path);
    void FillFolderCells(QTreeWidgetItem& row, int index);
    void FillRatingCells(QTreeWidgetItem& row, int index);
    void ShowColumnMenu(const QPoint& at);
    // The deleted files below each directory record, worked out once a scan.
    struct FolderTotals {
        int files = 0;
        uint64_t bytes = 0;
    };
    const std::vector<FolderTotals>& Totals();
    std::vector<FolderTotals> totals;
    void EndFill();
    void ApplyFilter();
    // Opens the folder of a row, or shows the file of one in the preview; false for neither.
    bool OpenRow(const QTreeWidgetItem* item);
    // The filter's text, folded, and how it is held against the names.
    struct NameFilter {
        std::string typed;
        TypedNameRules rules;
    };
    NameFilter TypedFilter() const;
    bool Matches(int index, const NameFilter& filter) const;
    int CountMatchesOnDrive() const;
    void UpdateEmptyNote();
    void CopyPaths();

    BrowseSelection& selection;
    QLabel* emptyNote;
};

// "good: all clusters free", "fair: cluster 120 is in use": a file's rating and why.
QString RatingWithReason(const FoundEntryArray& entries, int index);

// The column headings of the list, comma-separated.
inline constexpr const char* LIST_COLUMNS = "Name,Rating,Path,Size,Modified,Type,Start Cluster";
