#pragma once

#include "scan/CodePage.h"

// What the user asked a scan for. The front ends fill it in; the scan reads it and never
// writes it back.
struct ScanRequest {
    bool completeScan = false;  // also search the free space for directories whose entry is gone
    bool longNames = true;      // rebuild long names from their slots
    bool guessNames = true;     // guess a lost first letter from the names beside it
    bool showProgress = false;  // the walk's progress window, on a root with several directories
    // The content checks left in the scan's state to be run after the list is shown
    // (PendingContentChecks): the window's way; the ratings are final only once they ran.
    bool contentChecksLater = false;
    OemCodePage codePage;  // of the short names
};
