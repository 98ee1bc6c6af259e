#pragma once

#include <string>

#include "scan/CodePage.h"
#include "volume/DriveTable.h"

class Clock;
class MessageSink;
class ScanDialogs;

// What the core reads of the document: the scan options, the destination, the drive table,
// the code page and the seams. The volumes and the walk hold a pointer to this and never to
// the document that owns them; CDaoViewDoc extends it.
struct DocumentOptions {
    bool m_bLongNames = true;
    bool m_bCompleteScan = false;
    std::string m_strDestination;  // at most DESTINATION_PATH_MAX characters

    DriveTable m_driveTable;
    OemCodePage m_oemCodePage;

    // Seams: where messages and scan dialogs go, and the complete scan's clock.
    MessageSink* m_pMessages = nullptr;
    ScanDialogs* m_pScanDialogs = nullptr;
    Clock* m_pClock = nullptr;
};
