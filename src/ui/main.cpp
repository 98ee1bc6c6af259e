/*
 * Starts the window program: name, icon, plural forms and look are set before the program object
 * exists, and the event loop's result becomes the exit code.
 */
#include <QApplication>

#include "ui/Application.h"
#include "ui/CommandIds.h"
#include "ui/DesktopLook.h"
#include "ui/ImageList.h"
#include "ui/MainWindow.h"
#include "ui/MessageBoxSink.h"
#include "ui/PluralForms.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("varnel-gui"));
    QApplication::setApplicationVersion(QStringLiteral("1.04"));
    QApplication::setDesktopFileName(QStringLiteral("varnel"));
    QApplication::setWindowIcon(ApplicationIcon());
    InstallPluralForms(application);
    ApplyDesktopLook();

    // Declared before `program`, so it is destroyed after it.
    MessageBoxSink messages;
    Application program(messages);
    if (!program.InitInstance(QApplication::arguments())) return 1;
    messages.SetParent(program.Window());
    return QApplication::exec();
}
