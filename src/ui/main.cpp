/*
 * Sets up the Qt application, starts the program object with the command line and runs the event
 * loop, whose result becomes the exit code; a failed start returns 1 without entering the loop.
 */
#include <QApplication>

#include "ui/CMainFrame.h"
#include "ui/CUndeleteApp.h"
#include "ui/CommandIds.h"
#include "ui/ImageList.h"
#include "ui/MessageBoxSink.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("varnel-gui"));
    QApplication::setApplicationVersion(QStringLiteral("1.04"));
    QApplication::setDesktopFileName(QStringLiteral("varnel"));
    QApplication::setWindowIcon(ApplicationIcon());

    // Constructed before the program that takes it, and therefore destroyed after it.
    MessageBoxSink messages;
    CUndeleteApp program(messages);
    if (!program.InitInstance(QApplication::arguments())) return 1;
    messages.SetParent(program.MainFrame());
    return QApplication::exec();
}
