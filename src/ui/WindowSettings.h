#pragma once

class MainWindow;

// What the program remembers between runs (QSettings, "varnel"/"varnel-gui"): the window's
// geometry, the splitter, the list's columns and the long-name option. Not the scan mode: every
// run begins with the standard scan.
void RestoreWindowSettings(MainWindow& frame);
void SaveWindowSettings(const MainWindow& frame);
