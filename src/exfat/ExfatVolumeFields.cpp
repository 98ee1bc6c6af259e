/*
 * Lists an exFAT volume's label, geometry and the state of its boot region and up-case table as
 * named values. It only formats members the volume already holds and reads nothing from the disk.
 * Where no boot region was taken up, the geometry shows as 0 and the region as "main".
 */
#include "exfat/ExfatVolume.h"

InfoFields VolumeFields(ExfatVolume& v) {
    // Major number in the high byte, minor in the low: 0x0100 gives "1.0".
    const std::string revision =
        std::to_string(v.boot.revision >> 8) + "." + std::to_string(v.boot.revision & 0xFF);
    // For the up-case table, 2 is tested before the general nonzero case, which would otherwise
    // report it as damaged.
    return {
        {"fatType", "exFAT"},
        {"volumeLabel", v.volumeLabel},
        {"revision", revision},
        {"bootRegion", v.bootRegionSector == 0 ? "main" : "backup"},
        {"bootChecksum", v.bootChecksumFailed ? "mismatch" : "ok"},
        NumberField("bytesPerSector", v.bytesPerSector),
        NumberField("sectorsPerCluster", v.sectorsPerCluster),
        NumberField("bytesPerCluster", v.bytesPerCluster),
        NumberField("totalSectors", v.totalSectors),
        NumberField("fatOffset", v.boot.fatOffset),
        NumberField("fatLength", v.boot.fatLength),
        NumberField("fatCount", v.fatCount),
        NumberField("activeFat", v.activeFat),
        NumberField("clusterHeapOffset", v.firstDataSector),
        NumberField("clusterCount", v.clusterCount),
        NumberField("clusterLimit", v.clusterLimit),
        NumberField("rootCluster", v.rootCluster),
        NumberField("bitmapCluster", v.bitmapCluster),
        NumberField("upcaseCluster", v.upcaseCluster),
        {"upcaseTable", v.upcaseFallback == 2 ? "built-in (the volume's does not fit its names)"
                        : v.upcaseFallback    ? "built-in (the volume's is damaged)"
                                              : "volume"},
    };
}
