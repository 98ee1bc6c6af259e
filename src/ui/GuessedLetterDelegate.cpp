/*
 * Underlines the first letter of the cells that carry GUESSED_LETTER_ROLE. MarkGuessedLetter puts
 * the flag and a tooltip on the item; paint later reads the flag through the model index and draws
 * such a cell in two passes, the style's item without text and then the text from a QTextLayout.
 * Cells without the flag go to the base class.
 */
#include "ui/GuessedLetterDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QTextLayout>
#include <QTreeWidgetItem>

#include "scan/FirstCharSource.h"
#include "scan/FoundEntry.h"

void MarkGuessedLetter(QTreeWidgetItem& item, int column, const FoundEntry& entry) {
    if (!IsGuessedFirstChar(entry.firstCharFrom)) return;
    item.setData(column, GUESSED_LETTER_ROLE, true);
    const QString why =
        QString::fromStdString(GuessedLetterText(entry.name[0], entry.firstCharFrom));
    // A tooltip already there is kept and the reason goes on a new line, so a second call for the
    // same cell would add it twice.
    const QString before = item.toolTip(column);
    item.setToolTip(column, before.isEmpty() ? why : before + QLatin1Char('\n') + why);
}

void GuessedLetterDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    if (!index.data(GUESSED_LETTER_ROLE).toBool()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QString text = cell.text;
    cell.text.clear();  // the style draws background, focus and icon; the text is drawn here
    const QWidget* widget = cell.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

    // The text goes back in before the style is asked for the text rectangle, which depends on the
    // option's contents.
    cell.text = text;
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget)
                           .adjusted(margin, 0, -margin, 0);
    const QString shown = cell.fontMetrics.elidedText(text, cell.textElideMode, area.width());
    QTextLayout layout(shown, cell.font, painter->device());
    QTextCharFormat underlined;
    underlined.setFontUnderline(true);
    // Start 0, length 1: the underline covers the first character and nothing after it.
    layout.setFormats({{0, 1, underlined}});
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(area.width());
    layout.endLayout();

    const bool selected = (cell.state & QStyle::State_Selected) != 0;
    const QPalette::ColorGroup group =
        (cell.state & QStyle::State_Enabled) == 0  ? QPalette::Disabled
        : (cell.state & QStyle::State_Active) == 0 ? QPalette::Inactive
                                                   : QPalette::Normal;
    painter->save();
    painter->setPen(
        cell.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    const qreal top = area.top() + (area.height() - line.height()) / 2;
    layout.draw(painter, QPointF(area.left(), top));
    painter->restore();
}
