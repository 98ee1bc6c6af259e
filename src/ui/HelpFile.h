#pragma once

#include <QString>
#include <QUrl>
#include <functional>

// The program's HTML help, varnel.html: beside the executable in the build tree, in
// ../share/doc/varnel below it once installed.
QString HelpFilePath();

// Opens the help file at `path` with `open` (the desktop's handler in the program); returns
// whether it was there and the handler took it (false: the program shows its own copy).
bool OpenHelpFile(const QString& path, const std::function<bool(const QUrl&)>& open);
