#include "ui/VolumeResults.h"

#include "app/CDaoViewDoc.h"
#include "volume/Fat32Volume.h"
#include "volume/FatVolume.h"

VolumeResults CurrentResults(CDaoViewDoc& document) {
    if (document.m_nFatType == 16 && document.m_pFatVolume)
        return {&document.m_pFatVolume->entries, document.m_pFatVolume->foundCount, false};
    if (document.m_nFatType == 32 && document.m_pFat32Volume)
        return {&document.m_pFat32Volume->entries, document.m_pFat32Volume->foundCount, true};
    return {};
}
