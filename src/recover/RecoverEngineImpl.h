#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "recover/EndCheck.h"
#include "recover/EntryTimes.h"
#include "recover/OneValueWatch.h"
#include "recover/OutputFile.h"
#include "recover/RecoverProgress.h"
#include "recover/RecoverResult.h"
#include "recover/SalvagingReader.h"
#include "recover/Sha256.h"
#include "recover/UnreadableRanges.h"
#include "scan/FoundEntry.h"
#include "volume/ReadBuffer.h"

// The recovery engine shared by every kind of volume; its FAT part (RecoverCopy) serves
// FatVolume and Fat32Volume. A deleted FAT file's chain is gone, so
// the file is assumed to lie in its start cluster and the free clusters after it, in ascending
// order, wrapping once to the start of the data area; a file the scan gave its pieces (the
// clusters of other found files stepped over) is read over exactly those. Nothing is ever compared
// with what is read; the result code is the only verdict.

// The name the recovered file took in its directory, and which default names went into it.
struct OutputChoice {
    bool noNameLeft = false;  // the entry's name and every default one were refused or taken
    bool defaultName = false;
    bool defaultExtension = false;
    // Another run wrote the same bytes under the name meanwhile: the written file is removed.
    bool alreadyThere = false;
    std::string name;  // the name taken; "" when none could be (the file keeps its own)
};

// The name under which the engine writes a found name: its lost first character '?' as '_'.
std::string EngineOutputName(const std::string& foundName);

// Before anything is written: probes the directory (once per run where the run remembers
// `writable`) and tests whether the entry's own name stands there already. The code that
// keeps the entry from being written (DirNotWritable, NameExists), none when it may be.
std::optional<RecoverCode> CheckDestination(int dirFd, const std::string& entryName,
                                            WritableDirectories* writable = nullptr);

// Names the written file `temporary` after the entry: its own name when the destination takes
// it, else the default names, tried in their order by renaming the file; a file cut short
// gets the "(incomplete)" form of the name a whole one would have taken. Renaming tests and
// takes a name in one step, where testing it first would create and remove a file. A whole
// file whose name another run has taken meanwhile with the same bytes is already there.
OutputChoice NameWrittenFile(int dirFd, const std::string& temporary, const std::string& entryName,
                             bool complete);

// The name under which a file that could not be completed is kept: "IMG_0008 (incomplete).JPG",
// "IMG_0008 (incomplete 2).JPG" for `number` 2, the base cut so that the name stays within
// what file systems take.
std::string IncompleteName(const std::string& name, int number);

// A range of clusters read one after another.
struct ClusterRun {
    uint32_t first = 0;
    uint32_t count = 0;
};

// Notes that `cluster` was read: it extends the last run when it follows it, and is not noted
// twice when the last run holds it already.
inline void AppendClusterRun(std::vector<ClusterRun>& runs, uint32_t cluster) {
    if (!runs.empty()) {
        ClusterRun& last = runs.back();
        if (cluster >= last.first && cluster < last.first + last.count) return;
        if (cluster == last.first + last.count) {
            ++last.count;
            return;
        }
    }
    runs.push_back({cluster, 1});
}

// What became of one entry: the result, and what the destination now holds.
struct RecoverOutcome : RecoverResult {
    std::string writtenName;  // the file's name in its directory; "" when nothing was kept
    uint64_t bytesWritten = 0;
    std::vector<ClusterRun> clusterRuns;      // the clusters whose bytes went into the file
    std::string sha256;                       // of the bytes the file holds; "" when none was kept
    std::vector<UnreadableRange> unreadable;  // written as zeros, in the order of the file
    EndCheckVerdict endCheck;                 // of a file written whole
    bool oneValue = false;                    // every byte written holds one value
};

// Largest buffer one read fills: consecutive free sectors are read in requests of up to 1 MiB,
// straight from the disk into the buffer, and written with one call; the buffer is no larger
// than the file.
inline constexpr uint32_t RECOVER_READ_BUFFER_MAX = 1024 * 1024;

// Copies the data of one entry into `out`. Sectors are found exactly one after another as the
// engine steps over used clusters (one free-cluster lookup per cluster, not per sector);
// consecutive free sectors are then read in one request, and a request that fails is read
// again one sector at a time (SalvagingReader): the sectors that stay unreadable are written
// as zeros and named in `unreadable`. Every sector written is hashed, counted for the meter
// and noted in the cluster runs; the meter is asked before every read whether to stop.
template <class Volume>
class RecoverCopy {
  public:
    RecoverCopy(Volume& volume, const FoundEntry& entry, std::FILE* out, RecoverMeter* meter,
                bool digest = true, ReadSpan* span = nullptr)
        : digest_(digest),
          volume_(volume),
          out_(out),
          meter_(meter),
          firstSector_(entry.firstSector),
          base_(entry.firstSector),
          pieces_(entry.pieces),
          bytesPerSector_(volume.bytesPerSector),
          reader_(volume, entry.size, span) {
        sectorCount_ = (uint64_t{entry.size} + bytesPerSector_ - 1) / bytesPerSector_;
        lastBytes_ = entry.size - (sectorCount_ > 0 ? (sectorCount_ - 1) * bytesPerSector_ : 0);
        runMax_ = static_cast<uint32_t>(std::clamp<uint64_t>(
            std::min<uint64_t>(RECOVER_READ_BUFFER_MAX / bytesPerSector_, sectorCount_), 1,
            RECOVER_READ_BUFFER_MAX));
        buffer_ = ReadBuffer(size_t{runMax_} * bytesPerSector_);
        fatEntryLimit_ = volume.FatEntryLimit();
    }

    RecoverCode Run() {
        uint64_t remaining = sectorCount_;
        if (remaining == 0) return RecoverCode::Done;
        uint64_t next = 0;
        bool found = NextSector(next);
        while (remaining > 0) {
            if (!found) return RecoverCode::Incomplete;
            const uint64_t first = next;
            uint32_t count = 1;
            while (count < remaining) {
                found = NextSector(next);
                if (!found || next != first + count || count == runMax_) break;
                ++count;
            }
            const RecoverCode code = CopyRun(first, count, remaining);
            if (code != RecoverCode::Done) return code;
        }
        return RecoverCode::Done;
    }

  private:
    // The next sector to read: one past the last (none before the first), then over every
    // used cluster, wrapping once to the first data sector. False when the free sectors ran
    // out.
    bool NextSector(uint64_t& sector) {
        if (pieces_.Given()) return NextPieceSector(sector);
        if (started_) ++offset_;
        started_ = true;
        // Still inside the free cluster the last sector came from.
        if (const uint64_t at = base_ + offset_;
            at >= freeClusterStart_ && at < freeClusterEnd_ && at < volume_.totalSectors) {
            sector = base_ + offset_;
            return !wrapped_ || sector < firstSector_;
        }
        for (;;) {
            if (base_ + offset_ >= volume_.totalSectors) {
                if (wrapped_) return false;
                base_ = volume_.firstDataSector;
                offset_ = 0;
                wrapped_ = true;
            }
            const auto current = static_cast<uint32_t>(base_ + offset_);
            // Below the data area lies no file data, whatever a lookup of it would answer.
            if (current >= volume_.firstDataSector) {
                const uint32_t cluster = volume_.SectorToCluster(current);
                // The last valid cluster is the last one read: the sectors after it (what is
                // left of the volume when it does not end on a whole cluster) belong to no
                // file, though a lookup of the cluster past the last answers "free". Past the
                // entries the FAT holds, a damaged boot sector can promise billions of
                // clusters, and stepping over each would not end.
                if (cluster >= fatEntryLimit_) {
                    offset_ = volume_.totalSectors - base_;
                    continue;
                }
                if (volume_.IsFreeCluster(cluster)) {
                    freeClusterStart_ =
                        current - (current - volume_.firstDataSector) % volume_.sectorsPerCluster;
                    freeClusterEnd_ = freeClusterStart_ + volume_.sectorsPerCluster;
                    break;
                }
            }
            offset_ += volume_.sectorsPerCluster;
        }
        sector = base_ + offset_;
        return !wrapped_ || sector < firstSector_;
    }

    // The next sector of the file's pieces; false past the last one.
    bool NextPieceSector(uint64_t& sector) {
        const uint64_t perCluster = volume_.sectorsPerCluster;
        for (; pieceAt_ < pieces_.Count(); ++pieceAt_, pieceSector_ = 0) {
            const ClusterPiece& piece = pieces_.Runs()[pieceAt_];
            if (pieceSector_ < piece.count * perCluster) {
                sector = uint64_t{piece.first - 2} * perCluster + volume_.firstDataSector +
                         pieceSector_++;
                return true;
            }
        }
        return false;
    }

    RecoverCode CopyRun(uint64_t first, uint32_t count, uint64_t& remaining) {
        if (Stopped()) return RecoverCode::Cancelled;
        const uint32_t read = reader_.Read(first, count, buffer_.data(), bytesWritten);
        if (read > 0 && !Write(first, read, remaining)) return RecoverCode::WriteError;
        if (read == count) return RecoverCode::Done;
        return reader_.StoppedAnswering() ? RecoverCode::DeviceStopped : RecoverCode::ReadError;
    }

    bool Stopped() { return meter_ != nullptr && meter_->Cancelled(); }

    // Writes `count` sectors' worth from the buffer in one call: whole sectors, and of the
    // file's last sector what is left of the file. The clusters of the sectors written (and of
    // the one a short write stopped in) are noted.
    bool Write(uint64_t first, uint32_t count, uint64_t& remaining) {
        const size_t bytes = size_t{count - 1} * bytesPerSector_ +
                             (remaining == count ? lastBytes_ : bytesPerSector_);
        remaining -= count;
        const size_t written = std::fwrite(buffer_.data(), 1, bytes, out_);
        if (digest_) sha.Add(buffer_.data(), written);
        written_.Add(buffer_.data(), written);
        bytesWritten += written;
        const uint64_t touched = written == bytes ? count : written / bytesPerSector_ + 1;
        NoteClusters(first, first + touched - 1);
        if (meter_ != nullptr) meter_->AddBytes(written);
        return written == bytes;
    }

    // The sectors first..last lie one after another, so their clusters do too.
    void NoteClusters(uint64_t first, uint64_t last) {
        const uint32_t firstCluster = volume_.SectorToCluster(static_cast<uint32_t>(first));
        const uint32_t lastCluster = volume_.SectorToCluster(static_cast<uint32_t>(last));
        for (uint32_t cluster = firstCluster; cluster <= lastCluster && cluster >= firstCluster;
             ++cluster) {
            AppendClusterRun(runs, cluster);
        }
    }

  public:
    // What the copy handed to the stream, and the runs and digest of it.
    uint64_t bytesWritten = 0;
    std::vector<ClusterRun> runs;
    Sha256 sha;
    const std::vector<UnreadableRange>& unreadable() const { return reader_.unreadable; }
    bool WroteOneValue() const { return written_.HoldsOneValue(); }

  private:
    OneValueWatch written_;
    bool digest_;
    Volume& volume_;
    std::FILE* out_;
    RecoverMeter* meter_;
    const uint64_t firstSector_;
    uint64_t base_;
    uint64_t offset_ = 0;
    FoundPieces pieces_;
    size_t pieceAt_ = 0;  // the piece the next sector is in, and that sector within it
    uint64_t pieceSector_ = 0;
    uint32_t fatEntryLimit_ = 0;
    bool wrapped_ = false;
    bool started_ = false;
    const uint32_t bytesPerSector_;
    uint64_t sectorCount_ = 0;
    size_t lastBytes_ = 0;
    uint64_t freeClusterStart_ = 0;  // the sectors of the free cluster the last sector is in
    uint64_t freeClusterEnd_ = 0;
    uint32_t runMax_ = 1;
    ReadBuffer buffer_;
    SalvagingReader<Volume> reader_;
};

// Gives the finished temporary file its name: the chosen one when the file is complete, else
// its "(incomplete)" form. A name taken meanwhile is never replaced; the next numbered form is
// tried instead ("REPORT (2).TXT", "REPORT (incomplete 2).TXT"). Returns the name taken, "" when
// none could be.
std::string TakeFinalName(int dirFd, const std::string& temporary, const std::string& chosen,
                          bool complete);

// Whether the file `name` holds exactly `bytes` bytes; when not (a full disk lost some of the
// stream's buffer), `sha256` and `bytes` are made to describe what it does hold.
void CheckWrittenFile(int dirFd, const std::string& name, uint64_t& bytes, std::string& sha256,
                      bool digest = true);

// How the data of an entry of `Volume` is found: the copy above, after the free-start test
// of the FAT. Another kind of volume specialises this beside its own copy (ExfatRecovery.h);
// a copy has the constructor and members of RecoverCopy.
template <class Volume>
struct EntryRecovery {
    using Copy = RecoverCopy<Volume>;
    static bool StartIsFree(Volume& volume, const FoundEntry& entry) {
        // A FAT entry holds 32 bits of size; more cannot have come from this volume.
        return entry.size <= UINT32_MAX &&
               volume.IsFreeStart(entry.startCluster, static_cast<uint32_t>(entry.size)) != 0;
    }
};

// Recovers `entry` (taken as a copy) of `volume` into the open directory `dirFd`. The file is
// written under a temporary name and takes its own name only when it is complete; a file cut
// short (a read error, a full disk, the free space ran out, the user stopped the run) is kept
// under its "(incomplete)" name. Either way it carries the entry's dates. A run passes the
// directories it already probed (`writable`), and `digest` false when nothing reads the
// outcome's SHA-256 (hashing costs as much time as copying), and the span that reads this
// file with its neighbours (may be null).
template <class Volume>
RecoverOutcome RecoverFoundEntryAt(Volume& volume, const FoundEntry& entry, int dirFd,
                                   RecoverMeter* meter, WritableDirectories* writable = nullptr,
                                   bool digest = true, ReadSpan* span = nullptr) {
    const FoundEntry copy = entry;
    RecoverOutcome outcome;
    outcome.code = RecoverCode::SpaceAllocated;
    if (!EntryRecovery<Volume>::StartIsFree(volume, copy)) return outcome;
    // A geometry that cannot be stepped through holds nothing to recover.
    if (volume.bytesPerSector == 0 || volume.sectorsPerCluster == 0) return outcome;

    const std::string name(copy.name);
    if (const std::optional<RecoverCode> refused = CheckDestination(dirFd, name, writable)) {
        outcome.code = *refused;
        return outcome;
    }

    std::string temporary;
    std::FILE* out = CreateTemporaryFileAt(dirFd, temporary);
    outcome.code = RecoverCode::NameInvalid;
    if (out == nullptr) return outcome;
    if (meter != nullptr) meter->StartFile(name);
    typename EntryRecovery<Volume>::Copy recoverCopy(volume, copy, out, meter, digest, span);
    RecoverCode code = recoverCopy.Run();
    if (!CloseOutputStream(out) && code == RecoverCode::Done) code = RecoverCode::WriteError;
    outcome.bytesWritten = recoverCopy.bytesWritten;
    if (digest) outcome.sha256 = recoverCopy.sha.Hex();
    outcome.clusterRuns = std::move(recoverCopy.runs);
    outcome.unreadable = recoverCopy.unreadable();
    outcome.oneValue = recoverCopy.WroteOneValue();
    outcome.unreadableSectors = UnreadableSectors(outcome.unreadable);
    // Zeros stand where sectors could not be read: the file is whole in length, not in bytes.
    if (code == RecoverCode::Done && !outcome.unreadable.empty()) code = RecoverCode::ReadError;
    if (code != RecoverCode::Done)
        CheckWrittenFile(dirFd, temporary, outcome.bytesWritten, outcome.sha256, digest);
    else
        outcome.endCheck = CheckWrittenEnd(dirFd, temporary, copy, outcome.bytesWritten);
    if (meter != nullptr) meter->FinishFile(copy.size, outcome.bytesWritten);

    SetTimesAt(dirFd, temporary, TimesOfEntry(volume, copy));
    const OutputChoice named = NameWrittenFile(dirFd, temporary, name, code == RecoverCode::Done);
    if (named.alreadyThere) {
        RecoverOutcome there;
        there.code = RecoverCode::NameExists;
        return there;
    }
    if (named.noNameLeft) {
        // The destination took no name at all: nothing of the file is left there.
        RemoveFileAt(dirFd, temporary);
        RecoverOutcome unnamed;
        unnamed.code = RecoverCode::NameInvalid;
        return unnamed;
    }
    outcome.writtenName = named.name;
    if (outcome.writtenName.empty()) {
        // No name at all could be taken: the file stays under its temporary name rather
        // than be lost.
        outcome.writtenName = temporary;
        if (code == RecoverCode::Done) code = RecoverCode::WriteError;
    }
    outcome.code = code;
    outcome.defaultName = named.defaultName;
    outcome.defaultExtension = named.defaultExtension;
    return outcome;
}

// Recovers `entry` into the directory `directory` (a path) and returns the result.
template <class Volume>
RecoverResult RecoverFoundEntry(Volume& volume, const FoundEntry& entry,
                                const std::string& directory) {
    const int dirFd = OpenDestinationDirectory(directory);
    if (dirFd < 0) {
        // Nothing is created in a directory that cannot be opened, but the start cluster's
        // verdict comes first, as for any destination.
        if (!EntryRecovery<Volume>::StartIsFree(volume, entry))
            return {RecoverCode::SpaceAllocated};
        return {RecoverCode::DirNotWritable};
    }
    const RecoverResult result = RecoverFoundEntryAt(volume, entry, dirFd, nullptr);
    close(dirFd);
    return result;
}
