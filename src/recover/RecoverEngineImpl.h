#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "recover/OutputFile.h"
#include "recover/RecoverResult.h"
#include "scan/FoundEntry.h"

// The recovery engine shared by FatVolume and Fat32Volume. A deleted file's chain is gone, so
// the file is assumed to lie in its start cluster and the free clusters after it, in ascending
// order, wrapping once to the start of the data area. Nothing is ever compared with what is
// read; the result code is the only verdict.

// With mode "r": whether the name at `path` is taken (by anything, a link or a directory
// too). With mode "wb": creates `path` as a new empty file, never replacing what stands there.
bool CanOpen(const char* path, const char* mode);

// The name the recovered file gets in `destination`, and the default-name flags it earned.
struct OutputChoice {
    int code = 0;          // 0 when a name was chosen, else the bare result code (8, 10, 16)
    int flags = 0;         // RECOVER_FLAG_DEFAULT_NAME and RECOVER_FLAG_DEFAULT_EXT
    std::string path;      // destination directory, '/', chosen name
    bool created = false;  // the name test left an empty file at `path`
};

// Probes the destination, tests the entry's own name and falls back to the default names.
OutputChoice ChooseOutputFile(const std::string& destination, const std::string& entryName);

// Largest buffer one read fills: a few sectors at a time, whatever the file size.
inline constexpr uint32_t RECOVER_READ_SECTORS_MAX = 64;
inline constexpr uint32_t RECOVER_READ_BUFFER_MAX = 64 * 4096;

// Copies the data of one entry into `out`. Sectors are found exactly one after another as the
// engine steps over used clusters; consecutive free sectors are then read in one request, and
// a request that fails is read again one sector at a time, so that the file and the result
// are the same as with single-sector reads.
template <class Volume>
class RecoverCopy {
  public:
    RecoverCopy(Volume& volume, const FoundEntry& entry, std::FILE* out)
        : volume_(volume),
          out_(out),
          firstSector_(entry.firstSector),
          base_(entry.firstSector),
          bytesPerSector_(volume.bytesPerSector) {
        sectorCount_ = (uint64_t{entry.size} + bytesPerSector_ - 1) / bytesPerSector_;
        lastBytes_ = entry.size - (sectorCount_ > 0 ? (sectorCount_ - 1) * bytesPerSector_ : 0);
        runMax_ = std::clamp<uint32_t>(RECOVER_READ_BUFFER_MAX / bytesPerSector_, 1,
                                       RECOVER_READ_SECTORS_MAX);
        buffer_.assign(static_cast<size_t>(runMax_) * bytesPerSector_, 0);
        fatEntryLimit_ = volume.FatEntryLimit();
    }

    int Run() {
        uint64_t remaining = sectorCount_;
        if (remaining == 0) return RECOVER_DONE;
        uint64_t next = 0;
        int stop = NextSector(next);
        while (remaining > 0) {
            if (stop != 0) return stop;
            const uint64_t first = next;
            uint32_t count = 1;
            while (count < remaining) {
                stop = NextSector(next);
                if (stop != 0 || next != first + count || count == runMax_) break;
                ++count;
            }
            int code = CopyRun(first, count, remaining);
            if (code != RECOVER_DONE) return code;
        }
        return RECOVER_DONE;
    }

  private:
    // The next sector to read: one past the last (none before the first), then over every
    // used cluster, wrapping once to the first data sector. 14 when the free sectors ran out.
    int NextSector(uint64_t& sector) {
        if (started_) ++offset_;
        started_ = true;
        for (;;) {
            if (base_ + offset_ >= volume_.totalSectors) {
                if (wrapped_) return RECOVER_INCOMPLETE;
                base_ = volume_.firstDataSector;
                offset_ = 0;
                wrapped_ = true;
            }
            const auto current = static_cast<uint32_t>(base_ + offset_);
            // Below the data area lies no file data, whatever a lookup of it would answer.
            if (current >= volume_.firstDataSector) {
                const uint32_t cluster = volume_.SectorToCluster(current);
                if (volume_.IsFreeCluster(cluster)) break;
                // Past the entries the FAT holds every cluster reads as used; a damaged boot
                // sector can promise billions of them, and stepping over each would not end.
                if (cluster >= fatEntryLimit_) {
                    offset_ = volume_.totalSectors - base_;
                    continue;
                }
            }
            offset_ += volume_.sectorsPerCluster;
        }
        sector = base_ + offset_;
        if (wrapped_ && sector >= firstSector_) return RECOVER_INCOMPLETE;
        return 0;
    }

    int CopyRun(uint64_t first, uint32_t count, uint64_t& remaining) {
        if (count > 1 && Read(first, count) == 0) {
            for (uint32_t i = 0; i < count; ++i) {
                if (!Write(buffer_.data() + static_cast<size_t>(i) * bytesPerSector_, remaining))
                    return RECOVER_WRITE_ERROR;
            }
            return RECOVER_DONE;
        }
        for (uint32_t i = 0; i < count; ++i) {
            if (Read(first + i, 1) != 0) return RECOVER_READ_ERROR;
            if (!Write(buffer_.data(), remaining)) return RECOVER_WRITE_ERROR;
        }
        return RECOVER_DONE;
    }

    int Read(uint64_t first, uint32_t count) {
        return volume_.ReadVolumeSectors(static_cast<uint32_t>(first), static_cast<uint16_t>(count),
                                         buffer_.data());
    }

    // Writes one sector's worth: the whole sector, or what is left of the file for the last.
    bool Write(const uint8_t* data, uint64_t& remaining) {
        const size_t bytes = remaining == 1 ? lastBytes_ : bytesPerSector_;
        --remaining;
        return std::fwrite(data, 1, bytes, out_) == bytes;
    }

    Volume& volume_;
    std::FILE* out_;
    const uint64_t firstSector_;
    uint64_t base_;
    uint64_t offset_ = 0;
    uint32_t fatEntryLimit_ = 0;
    bool wrapped_ = false;
    bool started_ = false;
    const uint32_t bytesPerSector_;
    uint64_t sectorCount_ = 0;
    size_t lastBytes_ = 0;
    uint32_t runMax_ = 1;
    std::vector<uint8_t> buffer_;
};

// Recovers `entry` (taken as a copy) of `volume` into the directory `directory` and returns
// the result code: base code plus the default-name flags.
template <class Volume>
int RecoverFoundEntry(Volume& volume, const FoundEntry& entry, const std::string& directory) {
    const FoundEntry copy = entry;
    if (volume.IsFreeStart(copy.startCluster, copy.size) == 0) return RECOVER_SPACE_ALLOCATED;
    // A geometry that cannot be stepped through holds nothing to recover.
    if (volume.bytesPerSector == 0 || volume.sectorsPerCluster == 0) return RECOVER_SPACE_ALLOCATED;

    const std::string name(copy.name, strnlen(copy.name, sizeof copy.name));
    OutputChoice choice = ChooseOutputFile(directory, name);
    if (choice.code != 0) return choice.code;

    std::FILE* out = OpenOutputStream(choice.path, choice.created);
    if (out == nullptr) return choice.flags + RECOVER_NAME_INVALID;
    int code = RecoverCopy<Volume>(volume, copy, out).Run();
    if (!CloseOutputStream(out) && code == RECOVER_DONE) code = RECOVER_WRITE_ERROR;
    return choice.flags + code;
}
