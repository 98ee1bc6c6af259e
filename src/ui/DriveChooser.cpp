/*
 * Shows the drives as rows with a scan and a fix button, and recent images in a list below. Fill
 * copies the rows into rows_ and builds one tree item for each in the same order, so the current
 * item's index finds its data. The buttons and activated items look the row up at that moment and
 * pass its letter on through callbacks, which may be left unset. A change of the current row, and
 * the end of each Fill, bring the button states up to date.
 */
#include "ui/DriveChooser.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/ImageList.h"

namespace {

enum Column { SOURCE, SIZE, FILE_SYSTEM, LABEL, PARTITION, STATE, COLUMN_COUNT };
constexpr int kLetterRole = Qt::UserRole;

// The item is made without a parent; the tree that Fill adds it to takes ownership and deletes it
// in clear. Columns are addressed through the enum, whose order must match the header labels set
// in the constructor.
QTreeWidgetItem* RowItem(const DriveRow& row) {
    auto* item = new QTreeWidgetItem;
    item->setText(SOURCE, row.source);
    item->setText(SIZE, row.size);
    item->setTextAlignment(SIZE, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(FILE_SYSTEM, row.fileSystem);
    item->setText(LABEL, row.label);
    item->setText(PARTITION, row.partition);
    item->setText(STATE, row.state);
    item->setToolTip(STATE, row.stateTip);
    item->setIcon(SOURCE, ThemeIcon("drive-removable-media", IMAGE_DRIVE));
    item->setData(SOURCE, kLetterRole, QChar::fromLatin1(row.letter));
    // The state text is coloured just for rows that offer a fix, the same condition that shows the
    // fix button.
    if (row.fix != DriveFix::None) item->setForeground(STATE, QColor(0xB0, 0x4A, 0x00));
    return item;
}

}  // namespace

DriveChooser::DriveChooser(QWidget* parent)
    : QWidget(parent),
      heading(new QLabel(this)),
      driveRows(new QTreeWidget(this)),
      scanButton(new QPushButton(tr("&Scan for deleted files"), this)),
      fixButton(new QPushButton(this)),
      openImageButton(new QPushButton(tr("&Open disk image..."), this)),
      recentHeading(new QLabel(tr("Recent disk images"), this)),
      recentList(new QListWidget(this)) {
    QFont bigger = heading->font();
    bigger.setPointSizeF(bigger.pointSizeF() * 1.25);
    heading->setFont(bigger);
    heading->setWordWrap(true);
    driveRows->setHeaderLabels(
        {tr("Drive"), tr("Size"), tr("File system"), tr("Label"), tr("Partition"), tr("State")});
    driveRows->setRootIsDecorated(false);
    driveRows->setUniformRowHeights(true);
    driveRows->setAllColumnsShowFocus(true);
    driveRows->header()->setStretchLastSection(true);
    driveRows->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must come after the call for all sections, which would otherwise set this column back to its
    // content's width.
    driveRows->header()->setSectionResizeMode(STATE, QHeaderView::Stretch);
    scanButton->setDefault(true);
    fixButton->hide();
    openImageButton->setToolTip(tr("Scan a copy of a card or disk made with ddrescue or dd"));
    recentList->setToolTip(tr("Open this image again"));

    connect(driveRows, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
    connect(driveRows, &QTreeWidget::itemActivated, this, [this] { ScanChosen(); });
    connect(scanButton, &QPushButton::clicked, this, [this] { ScanChosen(); });
    connect(fixButton, &QPushButton::clicked, this, [this] {
        // Looked up at the click instead of being captured, since Fill replaces the rows and the
        // button's meaning follows the current one.
        const DriveRow* row = ChosenRow();
        if (row != nullptr && onFix) onFix(row->letter, row->fix);
    });
    connect(openImageButton, &QPushButton::clicked, this, [this] {
        if (onOpenImage) onOpenImage();
    });
    connect(recentList, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        if (onOpenRecent) onOpenRecent(item->data(Qt::UserRole).toString());
    });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(scanButton);
    buttons->addWidget(fixButton);
    buttons->addStretch(1);
    buttons->addWidget(openImageButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(10);
    layout->addWidget(heading);
    layout->addWidget(driveRows, 3);
    layout->addLayout(buttons);
    layout->addSpacing(8);
    layout->addWidget(recentHeading);
    layout->addWidget(recentList, 1);
}

void DriveChooser::Fill(const std::vector<DriveRow>& rows, const QStringList& recentImages) {
    // Read before rows_ and the tree are replaced, because the chosen letter is found through
    // both.
    const char chosen = ChosenLetter();
    rows_ = rows;
    driveRows->clear();
    for (const DriveRow& row : rows_) driveRows->addTopLevelItem(RowItem(row));
    heading->setText(
        rows_.empty()
            ? tr("No card or disk with a FAT or exFAT file system was found. Put the card into "
                 "its reader, or open a disk image.")
            : tr("Choose the card, disk or image to search for deleted files."));
    // The choice follows the letter, not the position: with D chosen, a refill with C, D, E
    // selects index 1, and one with D, E selects index 0. If D is gone or nothing was chosen, the
    // first row is taken.
    int current = 0;
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].letter == chosen) current = static_cast<int>(i);
    if (!rows_.empty()) driveRows->setCurrentItem(driveRows->topLevelItem(current));
    recentList->clear();
    for (const QString& path : recentImages) {
        auto* item = new QListWidgetItem(path, recentList);
        // The activation handler reads the path from this role, so the visible text could change
        // without breaking the reopening.
        item->setData(Qt::UserRole, path);
        item->setIcon(ThemeIcon("media-flash", IMAGE_DRIVE));
    }
    recentHeading->setVisible(!recentImages.isEmpty());
    recentList->setVisible(!recentImages.isEmpty());
    // Called outright as well, so that an empty list of drives also leaves the scan button
    // disabled and the fix button hidden.
    UpdateButtons();
}

const DriveRow* DriveChooser::ChosenRow() const {
    // With no current item the index is -1 and the result is null. The tree must stay unsorted, as
    // its positions index rows_ directly. The returned pointer is good until the next Fill
    // replaces the vector.
    const int index = driveRows->indexOfTopLevelItem(driveRows->currentItem());
    if (index < 0 || index >= static_cast<int>(rows_.size())) return nullptr;
    return &rows_[static_cast<size_t>(index)];
}

char DriveChooser::ChosenLetter() const {
    const DriveRow* row = ChosenRow();
    return row != nullptr ? row->letter : 0;
}

void DriveChooser::UpdateButtons() {
    const DriveRow* row = ChosenRow();
    scanButton->setEnabled(row != nullptr);
    const bool fix = row != nullptr && row->fix != DriveFix::None;
    fixButton->setVisible(fix);
    // The text is set just when there is a fix, as row may be null here; a hidden button keeps its
    // old text.
    if (fix) fixButton->setText(row->fixText);
}

// A drive that cannot be read now is scanned all the same: the scan says why, in full.
void DriveChooser::ScanChosen() {
    const DriveRow* row = ChosenRow();
    if (row != nullptr && onScan) onScan(row->letter);
}
