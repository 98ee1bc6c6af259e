/*
 * Builds the ordered field list that describes an opened FAT volume, with one overload for each
 * volume class. Both overloads start from the same geometry template and append a list of their
 * own through Joined, so the shared fields come first and in the same order for both kinds. The
 * values are read straight from the volume's members, with no disk access here.
 */
#include "fat/Fat32Volume.h"
#include "fat/FatVolume.h"

namespace {

// What both FAT kinds print first, in this order: the name and the FAT's own geometry.
template <class Volume>
InfoFields FatGeometryFields(const Volume& v) {
    // Both volume classes must keep members of these names and a FileSystemName(), or the template
    // stops compiling for one of them.
    return {
        {"fatType", v.FileSystemName()},
        NumberField("bytesPerSector", v.bytesPerSector),
        NumberField("sectorsPerCluster", v.sectorsPerCluster),
        NumberField("bytesPerCluster", v.bytesPerCluster),
        NumberField("reservedSectors", v.reservedSectors),
        NumberField("fatCount", v.fatCount),
        NumberField("sectorsPerFat", v.sectorsPerFat),
        NumberField("fatSectors", v.fatSectors),
        NumberField("firstFatSector", v.firstFatSector),
    };
}

// Taking the first list by value lets the temporary from FatGeometryFields be extended in place.
InfoFields Joined(InfoFields first, const InfoFields& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

}  // namespace

InfoFields VolumeFields(FatVolume& v) {
    const InfoFields rest = {
        NumberField("secondFatSector", v.secondFatSector),
        NumberField("fatBytes", v.fatBytes),
        NumberField("rootEntryCount", v.rootEntryCount),
        NumberField("rootDirStart", v.rootDirStart),
        NumberField("rootDirSectors", v.rootDirSectors),
        NumberField("firstDataSector", v.firstDataSector),
        NumberField("totalSectors", v.totalSectors),
        NumberField("clusterLimit", v.clusterLimit),
        NumberField("endOfChain", v.endOfChain),
    };
    return Joined(FatGeometryFields(v), rest);
}

// The FAT32 root directory is a cluster chain, so a root cluster is listed here instead of an
// entry count and region size.
InfoFields VolumeFields(Fat32Volume& v) {
    const InfoFields rest = {
        NumberField("fatBytes", v.fatBytes),
        NumberField("fatMirroring", v.fatMirroring),
        NumberField("activeFat", v.activeFat),
        NumberField("activeFatStart", v.activeFatStart),
        NumberField("rootCluster", v.rootCluster),
        NumberField("rootDirSector", v.rootDirSector),
        NumberField("firstDataSector", v.firstDataSector),
        NumberField("totalSectors", v.totalSectors),
        NumberField("clusterLimit", v.clusterLimit),
        NumberField("fatReadErrors", v.fatReadErrors),
    };
    return Joined(FatGeometryFields(v), rest);
}
