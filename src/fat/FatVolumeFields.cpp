#include "fat/Fat32Volume.h"
#include "fat/FatVolume.h"

InfoFields VolumeFields(FatVolume& v) {
    return {
        {"fatType", v.isFat12 ? "FAT12" : "FAT16"},
        NumberField("bytesPerSector", v.bytesPerSector),
        NumberField("sectorsPerCluster", v.sectorsPerCluster),
        NumberField("bytesPerCluster", v.bytesPerCluster),
        NumberField("reservedSectors", v.reservedSectors),
        NumberField("fatCount", v.fatCount),
        NumberField("sectorsPerFat", v.sectorsPerFat),
        NumberField("fatSectors", v.fatSectors),
        NumberField("firstFatSector", v.firstFatSector),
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
}

InfoFields VolumeFields(Fat32Volume& v) {
    return {
        {"fatType", "FAT32"},
        NumberField("bytesPerSector", v.bytesPerSector),
        NumberField("sectorsPerCluster", v.sectorsPerCluster),
        NumberField("bytesPerCluster", v.bytesPerCluster),
        NumberField("reservedSectors", v.reservedSectors),
        NumberField("fatCount", v.fatCount),
        NumberField("sectorsPerFat", v.sectorsPerFat),
        NumberField("fatSectors", v.fatSectors),
        NumberField("firstFatSector", v.firstFatSector),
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
}
