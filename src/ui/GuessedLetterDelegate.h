// The first letter of a name that was guessed, not read, drawn underlined.
#pragma once

#include <QStyledItemDelegate>

struct FoundEntry;
class QTreeWidgetItem;

// Set on a name cell whose first letter was guessed (true); the delegate reads it.
inline constexpr int GUESSED_LETTER_ROLE = Qt::UserRole + 8;

// Marks the name cell `column` of `item` when the entry's first letter was guessed: the
// delegate underlines the letter and the cell's tooltip says what the guess rests on, after
// what it said already.
void MarkGuessedLetter(QTreeWidgetItem& item, int column, const FoundEntry& entry);

// Draws a name cell as the style does, but with its first letter underlined where the cell is
// marked: a user sees at a glance which letter of `IMG_0105.JPG` the card no longer held.
class GuessedLetterDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
