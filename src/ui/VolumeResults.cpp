#include "ui/VolumeResults.h"

#include "app/CDaoViewDoc.h"

VolumeResults CurrentResults(CDaoViewDoc& document) {
    FoundEntryArray* entries = document.CurrentEntries();
    if (entries == nullptr) return {};
    return {entries, document.CurrentFoundCount(), document.m_nFatType == 32};
}
