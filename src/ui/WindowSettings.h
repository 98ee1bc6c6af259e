#pragma once

class MainWindow;

// What the program remembers between runs (QSettings, "varnel"/"varnel-gui"): the window's
// geometry, the splitter, the list's columns, the scan mode and the long-name option.
void RestoreWindowSettings(MainWindow& frame);
void SaveWindowSettings(const MainWindow& frame);
