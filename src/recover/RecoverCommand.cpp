#include "recover/RecoverCommand.h"

#include "app/CDaoViewDoc.h"
#include "app/MessageTexts.h"
#include "recover/ExfatRecovery.h"
#include "recover/RecoverEngineImpl.h"
#include "recover/RecoverResult.h"
#include "seams/MessageSink.h"
#include "volume/Fat32Volume.h"
#include "volume/FatVolume.h"

namespace {

void Inform(CDaoViewDoc& doc, const std::string& text) {
    doc.seams.messages->AfxMessageBox(text, MB_ICONINFORMATION);
}

void Warn(CDaoViewDoc& doc, const std::string& text) {
    doc.seams.messages->AfxMessageBox(text, MB_ICONEXCLAMATION);
}

template <class Volume>
void ReportFatCopies(CDaoViewDoc& doc, Volume& volume) {
    if (volume.fatCopiesDiffer == 0) return;
    volume.fatCopiesDiffer = 0;
    Warn(doc, "FAT copies are not consistent.");
}

}  // namespace

std::string RunStopText(int baseCode, const std::string& directory) {
    if (baseCode == RECOVER_DIR_NOT_WRITABLE) return CannotSaveToText(directory);
    if (baseCode == RECOVER_WRITE_ERROR) return TEXT_DISK_FULL;
    return {};
}

int RecoverReport::Record(int code) {
    const RecoverResult result = DecodeRecoverResult(code);
    if (result.defaultName) defaultNameUsed = true;
    if (result.defaultExtension) defaultExtensionUsed = true;
    switch (result.base) {
        case RECOVER_DONE:
            recovered = true;
            break;
        case RECOVER_SPACE_ALLOCATED:
            spaceAllocated = true;
            allUndeleted = false;
            break;
        case RECOVER_READ_ERROR:
            readError = true;
            allUndeleted = false;
            break;
        case RECOVER_NAME_EXISTS:
            sameNameExists = true;
            break;
        case RECOVER_INCOMPLETE:
            incomplete = true;
            break;
        case RECOVER_NAME_INVALID:
            invalidName = true;
            break;
        default:
            break;
    }
    return result.base;
}

std::vector<std::string> RecoverReport::Messages(const std::string& destination) const {
    const struct {
        bool shown;
        std::string text;
    } messages[] = {
        {recovered, "File(s) were recovered to:\n" + destination},
        {sameNameExists, "File(s) of the same name already exist in\n" + destination},
        {incomplete, "Some fragmented file(s) could not be completely recovered."},
        {invalidName,
         "Some filename(s) seem to be invalid. These file(s) could thus not be recovered."},
        {spaceAllocated, "The disk space for some file(s) is already allocated."},
        {!allUndeleted, "Some file(s) could not be undeleted."},
        {readError, "Couldn\u00B4t read some sector from disk."},
        {defaultExtensionUsed, "Some files were recovered using the default file extension ZEP."},
        {defaultNameUsed, "Some files were recovered using the default filename ZEP_????."},
    };
    std::vector<std::string> texts;
    for (const auto& message : messages) {
        if (message.shown) texts.push_back(message.text);
    }
    return texts;
}

void RecoverReport::Show(CDaoViewDoc& doc, const std::string& destination) const {
    for (const std::string& text : Messages(destination)) Inform(doc, text);
    ReportFatCopiesOf(doc);
}

void RecoverReport::ReportFatCopiesOf(CDaoViewDoc& doc) {
    doc.WithVolume([&doc](auto& volume) { ReportFatCopies(doc, volume); }, [] {});
}

int CurrentVolumeIsSameDisk(CDaoViewDoc& doc) {
    return doc.WithVolume([](auto& volume) { return volume.IsSameDisk(); }, [] { return 0; });
}

RecoverOutcome RecoverEntryAt(CDaoViewDoc& doc, const FoundEntry& entry, int dirFd,
                              RecoverMeter* meter, WritableDirectories* writable, bool digest) {
    return doc.WithVolume(
        [&](auto& volume) {
            return RecoverFoundEntryAt(volume, entry, dirFd, meter, writable, digest);
        },
        [] { return RecoverOutcome{}; });
}
