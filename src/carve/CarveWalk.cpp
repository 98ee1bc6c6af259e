/*
 * Hands the start of a suspected file to the walk for its format, and holds what the walks and
 * their callers share: how a file that names its own size is cut short, which walks read to the
 * end, and what a format is called. Both switches list the formats one by one, so a new format has
 * to be added to each, and to the reading list where its walk reads everything.
 */
#include "carve/FormatWalks.h"

CarvedFile WalkCarvedFile(CarveFormat format, CarveBytes& bytes) {
    // One reader serves one walk, so its window starts empty and is released on return.
    CarveReader r(bytes);
    switch (format) {
        case CarveFormat::Jpeg:
            return WalkJpeg(r);
        case CarveFormat::Png:
            return WalkPng(r);
        case CarveFormat::Gif:
            return WalkGif(r);
        case CarveFormat::Bmp:
            return WalkBmp(r);
        case CarveFormat::Tiff:
            return WalkTiff(r);
        case CarveFormat::Pdf:
            return WalkPdf(r);
        case CarveFormat::Zip:
            return WalkZip(r);
        case CarveFormat::IsoMedia:
            return WalkIsoMedia(r);
        case CarveFormat::Riff:
            return WalkRiff(r);
        case CarveFormat::Sqlite:
            return WalkSqlite(r);
        case CarveFormat::SevenZip:
            return WalkSevenZip(r);
        case CarveFormat::Ogg:
            return WalkOgg(r);
        case CarveFormat::Matroska:
            return WalkMatroska(r);
        case CarveFormat::Mp3:
            return WalkMp3(r);
        case CarveFormat::Flac:
            return WalkFlac(r);
        case CarveFormat::Ole2:
            return WalkOle2(r);
        case CarveFormat::Rar:
            return WalkRar(r);
        case CarveFormat::Gzip:
            return WalkGzip(r);
        case CarveFormat::None:
            break;
    }
    // Reached for None, and for a value outside the enum.
    return NotAFile();
}

CarvedFile SizedFile(CarveReader& r, uint64_t size, uint64_t header, std::string extension) {
    const uint64_t reachable = r.Reachable(size);
    if (reachable == size) return WholeFile(size, std::move(extension));
    // With a size of 1000 and a header of 54, 600 reachable bytes give a damaged file of 600,
    // while 54 or fewer give nothing, since no content would follow the header.
    if (reachable <= header) return NotAFile();
    return BrokenFile(reachable, std::move(extension));
}

// Kept by hand: a format left out counts as one whose walk skips over content.
bool WalkReadsWholeFile(CarveFormat format) {
    return format == CarveFormat::Jpeg || format == CarveFormat::Pdf ||
           format == CarveFormat::Zip || format == CarveFormat::Gif || format == CarveFormat::Mp3 ||
           format == CarveFormat::Flac || format == CarveFormat::Gzip;
}

const char* CarveFormatName(CarveFormat format) {
    switch (format) {
        case CarveFormat::Jpeg:
            return "JPEG";
        case CarveFormat::Png:
            return "PNG";
        case CarveFormat::Gif:
            return "GIF";
        case CarveFormat::Bmp:
            return "BMP";
        case CarveFormat::Tiff:
            return "TIFF";
        case CarveFormat::Pdf:
            return "PDF";
        case CarveFormat::Zip:
            return "ZIP";
        case CarveFormat::IsoMedia:
            return "ISO media";
        case CarveFormat::Riff:
            return "RIFF";
        case CarveFormat::Sqlite:
            return "SQLite";
        case CarveFormat::SevenZip:
            return "7z";
        case CarveFormat::Ogg:
            return "Ogg";
        case CarveFormat::Matroska:
            return "Matroska";
        case CarveFormat::Mp3:
            return "MP3";
        case CarveFormat::Flac:
            return "FLAC";
        case CarveFormat::Ole2:
            return "OLE2";
        case CarveFormat::Rar:
            return "RAR";
        case CarveFormat::Gzip:
            return "gzip";
        case CarveFormat::None:
            break;
    }
    return "unknown";
}
