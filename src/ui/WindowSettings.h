#pragma once

class CMainFrame;

// What the program remembers between runs (QSettings, "varnel"/"varnel-gui"): the window's
// geometry, the splitter, the list's columns, the scan mode and the long-name option.
void RestoreWindowSettings(CMainFrame& frame);
void SaveWindowSettings(const CMainFrame& frame);
