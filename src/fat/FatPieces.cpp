/*
 * Serves FAT sectors from pieces read on demand: Reset sizes a table of empty pieces, Sector fills
 * a slot on first use and then answers from memory. Until Reset has run, Sector returns nullptr.
 */
#include "fat/FatPieces.h"

#include <algorithm>
#include <utility>

#include "volume/VolumeDrive.h"

void FatPieces::Reset(uint32_t firstSector, uint32_t sectorCount, uint32_t bytesPerSector,
                      Mend mend) {
    mend_ = std::move(mend);
    firstSector_ = firstSector;
    sectorCount_ = sectorCount;
    bytesPerSector_ = bytesPerSector;
    // With 512-byte sectors a piece holds 65536 / 512 = 128 sectors; a sector size of 0 gives 0,
    // which Sector tests before dividing.
    piecesSectors_ = bytesPerSector == 0 ? 0 : std::max<uint32_t>(1, PIECE_BYTES / bytesPerSector);
    pieces_.clear();
    if (piecesSectors_ != 0)
        pieces_.resize((uint64_t{sectorCount} + piecesSectors_ - 1) / piecesSectors_);
}

const uint8_t* FatPieces::Sector(const VolumeDrive& drive, uint32_t sector) {
    if (sector >= sectorCount_ || piecesSectors_ == 0) return nullptr;
    Piece& piece = pieces_[sector / piecesSectors_];
    const uint32_t first = sector / piecesSectors_ * piecesSectors_;
    if (!piece.bytes && !piece.failed) {
        // The last piece ends with the copy, so no data sector is taken for a FAT sector.
        const uint32_t count = std::min(piecesSectors_, sectorCount_ - first);
        auto bytes = std::make_unique<uint8_t[]>(size_t{count} * bytesPerSector_);
        if (drive.ReadDirect(uint64_t{firstSector_} + first, count, bytes.get()) != 0) {
            piece.failed = true;
            return nullptr;
        }
        if (mend_) mend_(firstSector_ + first, count, bytes.get());
        piece.bytes = std::move(bytes);
    }
    if (piece.failed) return nullptr;
    // At 128 sectors per piece, sector 300 lies in piece 2, which starts at 256: 44 sectors in.
    return piece.bytes.get() + size_t{sector - first} * bytesPerSector_;
}
