#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "recover/ByteRuns.h"
#include "recover/EntryTimes.h"
#include "recover/RecoverEngineImpl.h"
#include "recover/RecoverPreview.h"
#include "recover/RecoverResult.h"
#include "scan/ContentCheck.h"

// The scanned volume as recovery sees it, whatever its kind: the plan run, the preview and
// the front ends recover through this and need not know the kinds of volume.
class RecoverSource {
  public:
    virtual ~RecoverSource() = default;

    // Recovers `entry` (a copy of a record, possibly renamed by the caller) into the open
    // directory `dirFd` under its own name, with the run's meter (may be null), the directories
    // the run already probed (may be null) and whether the outcome's SHA-256 is wanted.
    virtual RecoverOutcome RecoverAt(const FoundEntry& entry, int dirFd, RecoverMeter* meter,
                                     WritableDirectories* writable = nullptr,
                                     bool digest = true) = 0;
    // What recovering `entry` would write, read into memory, cut at `limit` bytes.
    virtual RecoverPreview Preview(const FoundEntry& entry, size_t limit) = 0;
    // The dates a recovered file or rebuilt directory takes from `entry`.
    virtual EntryTimes TimesOf(const FoundEntry& entry) const = 0;
    // 0 when the disk has changed since the scan (or nothing was scanned); -1 when its boot
    // sector fails to read now (SameDiskAfterFailedRead).
    virtual int IsSameDisk() = 0;
    // Whether the volume's FAT copies disagree; true only the first time it is asked.
    virtual bool TakeFatCopiesDiffer() = 0;
    // Where the volume's clusters lie.
    virtual ClusterGeometry Geometry() const = 0;
    // The clusters of `entry`'s data in file order, as its rating read them (FileLayout).
    virtual std::vector<ClusterRun> LayoutRuns(const FoundEntry& entry) = 0;
    // The files the next RecoverAt calls will be about: their neighbours on the disk are read
    // together (ReadSpan).
    virtual void ExpectFiles(const std::vector<const FoundEntry*>& upcoming) = 0;
};

// What a recovery gets where no volume was scanned: nothing recovered, nothing to read.
class NoRecoverSource final : public RecoverSource {
  public:
    RecoverOutcome RecoverAt(const FoundEntry&, int, RecoverMeter*, WritableDirectories*,
                             bool) override {
        return {};
    }
    RecoverPreview Preview(const FoundEntry&, size_t) override { return {}; }
    EntryTimes TimesOf(const FoundEntry&) const override { return {}; }
    int IsSameDisk() override { return 0; }
    bool TakeFatCopiesDiffer() override { return false; }
    ClusterGeometry Geometry() const override { return {}; }
    std::vector<ClusterRun> LayoutRuns(const FoundEntry&) override { return {}; }
    void ExpectFiles(const std::vector<const FoundEntry*>&) override {}
};

// The recover source over a volume of kind `Volume`. A kind that finds its data its own way
// declares its EntryRecovery specialisation in its own header, so that none is missed here.
template <class Volume>
class VolumeRecoverSource final : public RecoverSource {
  public:
    explicit VolumeRecoverSource(Volume& volume) : volume_(volume) {}

    RecoverOutcome RecoverAt(const FoundEntry& entry, int dirFd, RecoverMeter* meter,
                             WritableDirectories* writable, bool digest) override {
        return RecoverFoundEntryAt(volume_, entry, dirFd, meter, writable, digest, &span_);
    }
    RecoverPreview Preview(const FoundEntry& entry, size_t limit) override;
    EntryTimes TimesOf(const FoundEntry& entry) const override {
        return TimesOfEntry(volume_, entry);
    }
    int IsSameDisk() override { return volume_.IsSameDisk(); }
    bool TakeFatCopiesDiffer() override {
        if (volume_.fatCopiesDiffer == 0) return false;
        volume_.fatCopiesDiffer = 0;
        return true;
    }
    ClusterGeometry Geometry() const override {
        return {volume_.bytesPerSector,
                uint32_t{volume_.bytesPerSector} * volume_.sectorsPerCluster,
                volume_.firstDataSector};
    }
    std::vector<ClusterRun> LayoutRuns(const FoundEntry& entry) override {
        std::vector<ClusterRun> runs;
        FileLayout<Volume>(volume_, entry).ForEachRun([&](uint64_t first, uint64_t end) {
            runs.push_back({static_cast<uint32_t>(first), static_cast<uint32_t>(end - first)});
        });
        return runs;
    }
    void ExpectFiles(const std::vector<const FoundEntry*>& upcoming) override;

  private:
    Volume& volume_;
    ReadSpan span_;
};

template <class Volume>
void VolumeRecoverSource<Volume>::ExpectFiles(const std::vector<const FoundEntry*>& upcoming) {
    const ClusterGeometry geometry = Geometry();
    if (geometry.bytesPerSector == 0 || geometry.bytesPerCluster == 0) return;
    std::vector<ReadSpan::Run> runs;
    for (const FoundEntry* entry : upcoming) {
        if (!EntryRecovery<Volume>::StartIsFree(volume_, *entry)) continue;
        for (const ByteRun& run : ByteRunsOf(LayoutRuns(*entry), entry->size, geometry))
            runs.push_back({run.volumeOffset / geometry.bytesPerSector,
                            (run.length + geometry.bytesPerSector - 1) / geometry.bytesPerSector});
    }
    span_.Expect(std::move(runs), geometry.bytesPerSector,
                 geometry.bytesPerCluster / geometry.bytesPerSector);
}

template <class Volume>
RecoverPreview VolumeRecoverSource<Volume>::Preview(const FoundEntry& entry, size_t limit) {
    RecoverPreview preview;
    preview.code = RecoverCode::SpaceAllocated;
    if (!EntryRecovery<Volume>::StartIsFree(volume_, entry)) return preview;
    if (volume_.bytesPerSector == 0 || volume_.sectorsPerCluster == 0) return preview;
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
        preview.code = RecoverCode::WriteError;
        return preview;
    }
    preview.code = typename EntryRecovery<Volume>::Copy(volume_, cut, memory, nullptr).Run();
    std::fclose(memory);
    preview.bytes.assign(data, data + length);
    std::free(data);
    return preview;
}
