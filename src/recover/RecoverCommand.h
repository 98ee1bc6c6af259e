#pragma once

#include <string>
#include <vector>

#include "recover/RecoverEngineImpl.h"
#include "scan/FoundEntry.h"

class MessageSink;
class RecoverSource;

// The message that ends a recover run after the result code `code` (the destination
// directory `directory` cannot be written, a write failed, the device `source` stopped
// answering); empty when the run goes on.
std::string RunStopText(RecoverCode code, const std::string& directory,
                        const std::string& source = {});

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

    // Takes one file's result: sets the flags it calls for.
    void Record(const RecoverResult& result);
    // The closing messages, each in its own box (information icon), then the FAT-copies
    // warning when the flag of the volume recovered from is set (and clears it).
    void Show(MessageSink& messages, RecoverSource& source, const std::string& destination) const;
    // The closing messages' texts, in their order, for a front end that shows them together.
    std::vector<std::string> Messages(const std::string& destination) const;
    // The FAT-copies warning, when the flag of the volume recovered from is set (and clears it).
    static void ReportFatCopiesOf(MessageSink& messages, RecoverSource& source);
};
