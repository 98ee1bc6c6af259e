#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "ui/DriveRow.h"

class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;

// The first screen: one row per drive (what it is, its size, file system, label, partition
// and whether it can be read now, with the action that fixes it where it cannot), and the
// disk images opened before. A drive is scanned by a double click, Enter or "Scan"; the rows
// are one control in the Tab order, chosen with the arrow keys.
class DriveChooser : public QWidget {
    Q_OBJECT
  public:
    explicit DriveChooser(QWidget* parent = nullptr);

    void Fill(const std::vector<DriveRow>& rows, const QStringList& recentImages);
    // The letter of the chosen row; 0 for none.
    char ChosenLetter() const;

    std::function<void(char)> onScan;
    std::function<void(char, DriveFix)> onFix;
    std::function<void()> onOpenImage;
    std::function<void(const QString&)> onOpenRecent;

    QLabel* heading;
    QTreeWidget* driveRows;
    QPushButton* scanButton;
    QPushButton* fixButton;  // the chosen row's fix; hidden when it needs none
    QPushButton* openImageButton;
    QLabel* recentHeading;
    QListWidget* recentList;

  private:
    void UpdateButtons();
    const DriveRow* ChosenRow() const;
    void ScanChosen();

    std::vector<DriveRow> rows_;
};
