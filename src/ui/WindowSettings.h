#pragma once

#include <QString>
#include <string>

class MainWindow;

// What the program remembers between runs (QSettings, "varnel"/"varnel-gui"): the window's
// geometry, the splitter, the list's columns, the flat view, the preview pane, the long-name
// option, the last destination and the drives' letters (LetterMemory). Not the scan mode: every run
// begins with the standard scan.
void RestoreWindowSettings(MainWindow& frame);
void SaveWindowSettings(const MainWindow& frame);

// The destination accepted last, for the next recovery.
void RememberDestination(const std::string& path);
// What the destination field starts with: the destination accepted last, else a new folder
// named after the drive and the day under ~/Recovered ("~/Recovered/EOS_DIGITAL-2026-05-14").
QString SuggestedDestination(const MainWindow& frame);
