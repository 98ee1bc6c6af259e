#pragma once

#include <QTreeWidget>
#include <functional>

class BrowseSelection;
class Document;

// The left pane: the scanned drive as the root item and below it the directories of the
// entry list that lead to deleted files, and the deleted directories. Each item holds the
// index of its record (the root item 0); selecting a directory browses it in the selection that
// the list shares, and a directory opened from the list is selected here too.
class DirectoryTree : public QTreeWidget {
    Q_OBJECT
  public:
    static constexpr int ENTRY_ROLE = Qt::UserRole;      // index into the entry list
    static constexpr int IMAGE_ROLE = Qt::UserRole + 1;  // the normal image

    DirectoryTree(Document& document, BrowseSelection& browsed, QWidget* parent = nullptr);

    // Sets the first title, or closes the program when the platform check failed.
    void OnInitialUpdate();
    void FillTree();
    // The pane width that shows every item whole, frame and vertical scroll bar included.
    int WholeWidth() const;
    // The drive's line as it is meant, before it was cut to the pane.
    QString RootLineText() const { return rootLine; }

    Document& doc;
    QTreeWidgetItem* selectedItem = nullptr;
    QTreeWidgetItem* rootItem = nullptr;
    bool filling = false;

    std::function<void()> onActivated;  // the pane got the focus
    std::function<void()> onTitleChanged;
    // The drive's name for its item ("C: card.img"); the letter alone stands for nothing.
    std::function<QString(char)> driveName;

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void OnSelectionChanged(QTreeWidgetItem* current);
    void FollowOpenedDirectory(int index);
    void SelectDirectoryItem(int index);
    QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const QString& text, int image,
                             int selectedImage, int index);
    int RootTextStart() const;
    void FitRootLine();

    BrowseSelection& selection;
    bool following = false;  // choosing the item of a directory the list opened
    QString rootName;        // the drive's line: its name,
    QString rootFound;       // what the scan found,
    QString rootLine;        // both, whole,
    QString rootLineTip;     // and its tooltip
    int rootLineWidth = 0;   // the row's width with the line whole
};
