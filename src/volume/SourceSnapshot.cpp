/*
 * Records a source's whole size and the boot sector at the volume's offset; `taken` stays false
 * when there is no path or opening or reading fails.
 */
#include "volume/SourceSnapshot.h"

#include "volume/DriveTable.h"
#include "volume/SourceFile.h"

SourceSnapshot TakeSourceSnapshot(const DriveBinding& binding) {
    SourceSnapshot snapshot;
    SourceFile source;
    if (binding.sourcePath.empty() || OpenDriveSource(binding, source) != 0) return snapshot;
    snapshot.size = source.Size();
    snapshot.taken =
        source.ReadExact(binding.offset, snapshot.bootSector.size(), snapshot.bootSector.data());
    return snapshot;
}
