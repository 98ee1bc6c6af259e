/*
 * Copies one found entry into a memory stream with the recovery engine's own copier and returns
 * the bytes with its result code. The document supplies the volume; the template body then checks
 * the entry's start and the volume's geometry, and shortens the entry to the limit before copying.
 */
#include "recover/RecoverPreview.h"

#include <cstdio>
#include <cstdlib>

#include "app/CDaoViewDoc.h"
#include "recover/ExfatRecovery.h"
#include "recover/RecoverEngineImpl.h"
#include "recover/RecoverResult.h"
#include "volume/Fat32Volume.h"
#include "volume/FatVolume.h"

namespace {

template <class Volume>
RecoverPreview ReadPreview(Volume& volume, const FoundEntry& entry, size_t limit) {
    RecoverPreview preview;
    // Both early returns below report this code with no bytes; the copy overwrites it.
    preview.code = RECOVER_SPACE_ALLOCATED;
    if (!EntryRecovery<Volume>::StartIsFree(volume, entry)) return preview;
    if (volume.bytesPerSector == 0 || volume.sectorsPerCluster == 0) return preview;
    FoundEntry cut = entry;
    if (cut.size > limit) {
        cut.size = limit;
        preview.cut = true;
    }
    // A stream in memory: the engine writes to it as it would to the recovered file.
    char* data = nullptr;
    size_t length = 0;
    std::FILE* memory = open_memstream(&data, &length);
    if (memory == nullptr) {
        preview.code = RECOVER_WRITE_ERROR;
        return preview;
    }
    preview.code = typename EntryRecovery<Volume>::Copy(volume, cut, memory, nullptr).Run();
    // Closing settles `data` and `length`, so it comes before the bytes are taken; the buffer is
    // then the caller's to free.
    std::fclose(memory);
    preview.bytes.assign(data, data + length);
    std::free(data);
    return preview;
}

}  // namespace

RecoverPreview ReadRecoverPreview(CDaoViewDoc& doc, const FoundEntry& entry, size_t limit) {
    return doc.WithVolume([&](auto& volume) { return ReadPreview(volume, entry, limit); },
                          [] { return RecoverPreview{}; });
}
