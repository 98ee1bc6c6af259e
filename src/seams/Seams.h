#pragma once

class Clock;
class MessageSink;
class ScanDialogs;

// Where the core shows what it has to say and asks the user, and the time it reads: handed to
// a scan and a recovery by their caller, which owns all three and keeps them alive throughout.
struct Seams {
    MessageSink* messages = nullptr;
    ScanDialogs* dialogs = nullptr;  // also where the user asks a running scan to stop
    Clock* clock = nullptr;          // for the complete scan's estimate of the time left
};
