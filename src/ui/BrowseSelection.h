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

    // Every request is announced, also one for what is browsed already: a new scan asks for the
    // root again to have its entries listed.
    void ShowDirectory(int index);
    // Off lists the directory that was listed before the flat view.
    void SetFlat(bool on);

  signals:
    void changed();

  private:
    int directory = 0;
    bool flat = false;
};
