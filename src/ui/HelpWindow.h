#pragma once

#include <QDialog>
#include <QUrl>

class QTextBrowser;

// The help inside the program, for a desktop with no browser to hand it to: the same page,
// from the file when it is there, else from the copy built into the program.
class HelpWindow : public QDialog {
    Q_OBJECT
  public:
    explicit HelpWindow(const QUrl& page, QWidget* parent = nullptr);

    QTextBrowser* browser;
};

// The help built into the program.
inline constexpr const char* BUILT_IN_HELP = "qrc:/varnel/varnel.html";
