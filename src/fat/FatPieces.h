#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct VolumeDrive;

// One copy of a FAT32 table, read in pieces on the first question about each and kept: a
// listing asks about the clusters of what it finds, so what it reads and holds follows those
// (100 files on a 2 TiB volume touch a piece or two of its 256 MiB FAT), where reading the
// whole table first would cost seconds on a slow card. A piece that cannot be read is not
// asked for again; its sectors are then the caller's to read one by one.
class FatPieces {
  public:
    static constexpr uint32_t PIECE_BYTES = 64 * 1024;

    // Called with each piece read, before it is kept: its first sector on the volume, how many
    // sectors it holds and their bytes, which it may mend.
    using Mend = std::function<void(uint32_t firstSector, uint32_t count, uint8_t* bytes)>;

    // Forgets every piece and describes the copy: `sectorCount` sectors from `firstSector`.
    void Reset(uint32_t firstSector, uint32_t sectorCount, uint32_t bytesPerSector, Mend mend = {});
    // The bytes of sector `sector` of the copy (counted from its first), read with its piece
    // when asked first; nullptr when that piece could not be read or lies outside the copy.
    const uint8_t* Sector(const VolumeDrive& drive, uint32_t sector);

  private:
    struct Piece {
        std::unique_ptr<uint8_t[]> bytes;
        bool failed = false;
    };

    std::vector<Piece> pieces_;
    uint32_t firstSector_ = 0;
    uint32_t sectorCount_ = 0;
    uint32_t bytesPerSector_ = 0;
    uint32_t piecesSectors_ = 0;  // sectors per piece
    Mend mend_;
};
