#pragma once

#include <string>
#include <vector>

#include "recover/RecoverEngineImpl.h"
#include "scan/FoundEntry.h"

class CDaoViewDoc;
class MessageSink;

// Recovers one found entry of the document's current volume into the open directory `dirFd`,
// under the entry's own name (`entry` is a copy of the record, possibly renamed by the
// caller), with the run's meter (may be null), the directories the run already probed (may be
// null) and whether the outcome's SHA-256 is wanted.
RecoverOutcome RecoverEntryAt(CDaoViewDoc& doc, const FoundEntry& entry, int dirFd,
                              RecoverMeter* meter, WritableDirectories* writable = nullptr,
                              bool digest = true);

// The same-disk check of the document's current volume: 0 when the disk has changed since the
// scan (or there is no volume).
int CurrentVolumeIsSameDisk(CDaoViewDoc& doc);

// The message that ends a recover run after the base code `baseCode` (the destination
// directory `directory` cannot be written, or a write failed); empty when the run goes on.
std::string RunStopText(int baseCode, const std::string& directory);

// The report flags of one recover run and the messages they give, in their fixed order.
struct RecoverReport {
    bool recovered = false;
    bool sameNameExists = false;
    bool incomplete = false;
    bool invalidName = false;
    bool spaceAllocated = false;
    bool allUndeleted = true;
    bool readError = false;
    bool defaultExtensionUsed = false;
    bool defaultNameUsed = false;

    // Takes one result code: sets the flags and returns the base code (flags stripped).
    int Record(int code);
    // The closing messages, each in its own box (information icon), then the FAT-copies
    // warning when the volume's flag is set (and clears it).
    void Show(CDaoViewDoc& doc, const std::string& destination) const;
    // The closing messages' texts, in their order, for a front end that shows them together.
    std::vector<std::string> Messages(const std::string& destination) const;
    // The FAT-copies warning, when the current volume's flag is set (and clears it).
    static void ReportFatCopiesOf(CDaoViewDoc& doc);
};
