#pragma once

#include <QObject>

// What the panes browse: one directory of the entry list, by the index of its record (the root
// 0), or the flat view of every deleted file. A pane asks here for what the user chose in it and
// shows what was asked for, whichever pane asked, so that the panes need not know each other.
class BrowseSelection : public QObject {
    Q_OBJECT
  public:
    explicit BrowseSelection(QObject* parent = nullptr);

    // The directory listed; in the flat view, the one that leaving it lists again.
    int Directory() const { return directory; }
    bool Flat() const { return flat; }
    // A directory below the root was asked for since the drive command began: until then the
    // list shows the root already.
    bool DirectoryShown() const { return directoryShown; }

    // Every request is announced, also one for what is browsed already: a new scan asks for the
    // root again to have its entries listed.
    void ShowDirectory(int index);
    // A directory opened from the list, which the tree then chooses as well.
    void OpenDirectory(int index);
    // Off lists the directory that was listed before the flat view.
    void SetFlat(bool on);
    // A drive command begins: what it scans starts at its root.
    void ForgetShownDirectory();

  signals:
    void changed();
    // Follows changed when the directory was opened from the list.
    void directoryOpened(int index);

  private:
    int directory = 0;
    bool flat = false;
    bool directoryShown = false;
};
