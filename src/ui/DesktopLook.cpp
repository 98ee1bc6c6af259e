/*
 * Installs a proxy style that answers one style hint itself, with 0 for no icons, and hands the
 * rest to the base style.
 */
#include "ui/DesktopLook.h"

#include <QApplication>

int DesktopLook::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                           QStyleHintReturn* returned) const {
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returned);
}

void ApplyDesktopLook() {
    QApplication::setStyle(new DesktopLook);  // the application takes the style over
}
