#pragma once

#include <QProxyStyle>

// The look the program keeps on every desktop: the desktop's own style, but dialog buttons
// without the style's stock icons. On a desktop without a theme of its own those were a green
// tick and a red cross on OK, Recover, Close and Cancel, a 1998 look that no current desktop
// gives its dialogs.
class DesktopLook : public QProxyStyle {
    Q_OBJECT
  public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override;
};

// Puts the look in place for every window of the program (a QApplication must exist).
void ApplyDesktopLook();
