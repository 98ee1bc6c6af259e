#pragma once

// The command ids of the menus, the toolbar and the accelerators. The drive commands
// ID_DRIVE_A..ID_DRIVE_Z live with the document, which handles them.
inline constexpr unsigned ID_RECOVER_SELECTED = 32782;  // menu "&Recover selected items"
inline constexpr unsigned ID_RECOVER_BUTTON = 32811;    // toolbar "Recover"
inline constexpr unsigned ID_HELP_TOPICS = 32815;
inline constexpr unsigned ID_SELECT_ALL = 32816;
inline constexpr unsigned ID_SCAN_MODE = 32818;
inline constexpr unsigned ID_LONG_NAMES = 32819;
inline constexpr unsigned ID_RECOVER_ALL = 32830;      // every found file, with the tree
inline constexpr unsigned ID_FLAT_VIEW = 32831;        // the list shows all deleted files
inline constexpr unsigned ID_PREVIEW = 32832;          // the preview pane
inline constexpr unsigned ID_COMPLETE_SCAN = 32833;    // the complete scan of the drive shown
inline constexpr unsigned ID_FIND = 32834;             // to the name filter
inline constexpr unsigned ID_CHOOSE_DRIVE = 32835;     // back to the drive chooser
inline constexpr unsigned ID_SAVE_DOMAIN_MAP = 32836;  // ddrescue's domain map of the scan
inline constexpr unsigned ID_THUMBNAILS = 32840;       // the pictures as a grid of thumbnails
inline constexpr unsigned ID_FILE_OPEN = 57601;        // "Open disk image..."
inline constexpr unsigned ID_APP_ABOUT = 57664;
inline constexpr unsigned ID_APP_EXIT = 57665;
inline constexpr unsigned ID_NEXT_PANE = 57680;
inline constexpr unsigned ID_PREV_PANE = 57681;

inline constexpr const char* APP_TITLE = "Varnel 1.04";
// What the About box says of the terms the program comes under: no licence is chosen in the
// repository yet. Said in full: an installed program comes without the project's README.
inline constexpr const char* VARNEL_LICENCE =
    "No licence has been chosen yet: the authors keep all rights.";
