/*
 * Fills the volume element from the drive binding, the recovery source and the document; values go
 * in by position, so order matters.
 */
#include "app/ScannedDfxmlVolume.h"

#include "app/Document.h"
#include "recover/RecoverSource.h"
#include "volume/DriveTable.h"

DfxmlVolume ScannedDfxmlVolume(const Document& doc) {
    const DriveBinding& binding = doc.ScannedSource();
    const ClusterGeometry geometry = doc.Source().Geometry();
    return {binding.offset, binding.partition, geometry.bytesPerSector, geometry.bytesPerCluster,
            doc.CurrentVolumeType()};
}
