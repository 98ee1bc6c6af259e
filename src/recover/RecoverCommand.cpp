/*
 * Turns the result codes of a recovery run into the texts shown to its user. Record folds each
 * file's result into flags that only ever move one way, so many files with the same trouble give
 * one message and their order does not matter. Messages reads the flags without changing them.
 * Show puts those texts up one by one, then adds the FAT-copies warning, which comes from the
 * source and not from the flags.
 */
#include "recover/RecoverCommand.h"

#include "recover/RecoverResult.h"
#include "recover/RecoverSource.h"
#include "seams/MessageSink.h"
#include "seams/MessageTexts.h"

std::string RunStopText(RecoverCode code, const std::string& directory, const std::string& source) {
    if (code == RecoverCode::DirNotWritable) return CannotSaveToText(directory);
    if (code == RecoverCode::WriteError) return TEXT_DISK_FULL;
    if (code == RecoverCode::DeviceStopped) return DeviceStoppedText(source);
    return {};
}

void RecoverReport::Record(const RecoverResult& result) {
    // Taken whatever the code is: a file cut short can bear a default name too.
    if (result.defaultName) defaultNameUsed = true;
    if (result.defaultExtension) defaultExtensionUsed = true;
    switch (result.code) {
        case RecoverCode::Done:
            recovered = true;
            break;
        case RecoverCode::SpaceAllocated:
            spaceAllocated = true;
            allUndeleted = false;
            break;
        case RecoverCode::ReadError:
        // RunStopText has a text of its own for this code; here it counts as a read error.
        case RecoverCode::DeviceStopped:
            readError = true;
            allUndeleted = false;
            break;
        case RecoverCode::NameExists:
            sameNameExists = true;
            break;
        case RecoverCode::Incomplete:
            incomplete = true;
            break;
        case RecoverCode::NameInvalid:
            invalidName = true;
            break;
        // WriteError, DirNotWritable and Cancelled end here and raise no flag.
        default:
            break;
    }
}

std::vector<std::string> RecoverReport::Messages(const std::string& destination) const {
    // The order of the rows is the order of the messages. One result can show two: SpaceAllocated
    // alone gives TEXT_SPACE_IN_USE, then TEXT_NOT_ALL_RECOVERED.
    const struct {
        bool shown;
        std::string text;
    } messages[] = {
        {recovered, RecoveredToText(destination)},
        {sameNameExists, SameNameExistsText(destination)},
        {incomplete, TEXT_FRAGMENTS_MISSING},
        {invalidName, TEXT_NAMES_REFUSED},
        {spaceAllocated, TEXT_SPACE_IN_USE},
        {!allUndeleted, TEXT_NOT_ALL_RECOVERED},
        {readError, TEXT_READ_ERROR},
        {defaultExtensionUsed, TEXT_DEFAULT_EXTENSION_USED},
        {defaultNameUsed, TEXT_DEFAULT_NAME_USED},
    };
    std::vector<std::string> texts;
    for (const auto& message : messages) {
        if (message.shown) texts.push_back(message.text);
    }
    return texts;
}

void RecoverReport::Show(MessageSink& messages, RecoverSource& source,
                         const std::string& destination) const {
    for (const std::string& text : Messages(destination)) messages.Show(text, MB_ICONINFORMATION);
    ReportFatCopiesOf(messages, source);
}

void RecoverReport::ReportFatCopiesOf(MessageSink& messages, RecoverSource& source) {
    if (source.TakeFatCopiesDiffer())
        messages.Show("FAT copies are not consistent.", MB_ICONEXCLAMATION);
}
