#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "exfat/ExfatClusterPlan.h"
#include "exfat/ExfatVolume.h"
#include "recover/OneValueWatch.h"
#include "recover/RecoverEngineImpl.h"
#include "recover/RecoverProgress.h"
#include "recover/SalvagingReader.h"
#include "recover/Sha256.h"
#include "scan/FoundEntry.h"
#include "volume/ReadBuffer.h"

// The data of a deleted exFAT file, for the recovery engine: the run or the FAT chain the
// entry names when it still holds (ExfatClusterPlan), else the start cluster and the free
// clusters after it. Bytes past the valid data length were never written by the file's owner
// and are written as zeros, without being read. A few hundred KiB per read whatever the size;
// the meter is asked before every read whether to stop.
class ExfatCopy {
  public:
    ExfatCopy(ExfatVolume& volume, const FoundEntry& entry, std::FILE* out, RecoverMeter* meter,
              bool digest = true, ReadSpan* span = nullptr);

    RecoverCode Run();

    // What the copy handed to the stream, and the runs and digest of it.
    uint64_t bytesWritten = 0;
    std::vector<ClusterRun> runs;
    Sha256 sha;
    const std::vector<UnreadableRange>& unreadable() const { return reader_.unreadable; }
    bool WroteOneValue() const { return written_.HoldsOneValue(); }

  private:
    RecoverCode CopySectors(uint64_t sector, uint32_t count, uint32_t cluster);
    void NoteClusters(uint32_t cluster, uint64_t bytes);

    OneValueWatch written_;
    ExfatVolume& volume_;
    std::FILE* out_;
    RecoverMeter* meter_;
    bool digest_;
    ExfatClusterPlan plan_;
    uint64_t remaining_;
    uint64_t valid_;
    uint32_t chunkSectors_ = 1;
    ReadBuffer buffer_;
    SalvagingReader<ExfatVolume> reader_;
};

// exFAT's free-start test: a file with data needs a start cluster in the heap that the
// allocation bitmap marks free; one in use again was overwritten by what took it.
template <>
struct EntryRecovery<ExfatVolume> {
    using Copy = ExfatCopy;
    static bool StartIsFree(ExfatVolume& volume, const FoundEntry& entry) {
        return entry.size == 0 || volume.bitmap.IsFree(entry.startCluster);
    }
};
