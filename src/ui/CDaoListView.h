#pragma once

#include <QTreeWidget>
#include <functional>
#include <vector>

class CDaoViewDoc;
class CDaoTreeView;

// The right pane: the entries of one directory of the entry list, in the list's order, with
// name, size, rating and start cluster; several rows can be selected. Each row holds the index
// of its record and shows the record's kind as its image. The recover command runs from here.
class CDaoListView : public QTreeWidget {
    Q_OBJECT
  public:
    static constexpr int ENTRY_ROLE = Qt::UserRole;

    explicit CDaoListView(CDaoViewDoc& document, QWidget* parent = nullptr);

    void ClearList();
    void SetColumns(const QString& headings);
    void SetCellText(int row, int column, const QString& text);
    void ShowDirectory(int index);
    void OnSelectAll();
    void OnRecoverSelected();

    // Entry indices of the rows, and of the selected rows, in list order.
    std::vector<int> ListedEntries() const;
    std::vector<int> SelectedEntries() const;

    CDaoViewDoc& m_document;
    CDaoTreeView* m_pTreeView = nullptr;
    int m_nRow = 0;
    int m_nOpenedEntry = 0;
    int m_nFatType = 16;

    // Runs the destination dialog for the recover command; it leaves the path or the
    // cancelled flag in the document.
    std::function<void()> m_askDestination;
    std::function<void()> m_onActivated;  // the pane got the focus

  protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
};

// The column headings of the list, comma-separated.
inline constexpr const char* LIST_COLUMNS = "Name,Size,Recovery Chances,Start Cluster";
