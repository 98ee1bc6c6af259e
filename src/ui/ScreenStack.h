#pragma once

#include <QResizeEvent>
#include <QStackedWidget>

// Screens of which one shows at a time, each kept at the size it would have: the panes behind
// the drive chooser restore their splitter and columns to the window's width, and not to the
// size of a widget that was never laid out.
class ScreenStack : public QStackedWidget {
  public:
    using QStackedWidget::QStackedWidget;

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QStackedWidget::resizeEvent(event);
        for (int i = 0; i < count(); ++i) widget(i)->resize(contentsRect().size());
    }
};
