#pragma once

#include "carve/CarveBytes.h"
#include "carve/CarvedFile.h"

// The structure walk of each format: from the file's first byte to where its own structure
// says it ends, reading as little as the structure allows (box and chunk sizes are skipped,
// not read). Each is written for the format's layout alone: which clusters the bytes come
// from is the caller's business.

// Markers walked to the end of image; the entropy-coded data is searched for the next marker.
// EXIF and MPF thumbnails and previews lie inside the photo and end with it.
CarvedFile WalkJpeg(CarveReader& r);
// Chunks to IEND.
CarvedFile WalkPng(CarveReader& r);
// Blocks and sub-blocks to the trailer.
CarvedFile WalkGif(CarveReader& r);
// The size the file header gives.
CarvedFile WalkBmp(CarveReader& r);
// The image file directories' largest offset plus length.
CarvedFile WalkTiff(CarveReader& r);
// The last "%%EOF" that the file's structure reaches, incremental updates included.
CarvedFile WalkPdf(CarveReader& r);
// The end of central directory record that closes the archive.
CarvedFile WalkZip(CarveReader& r);
// Top-level boxes, "mdat" and "moov" in either order.
CarvedFile WalkIsoMedia(CarveReader& r);
// The size of the RIFF chunk.
CarvedFile WalkRiff(CarveReader& r);
// Page size times page count of the database header.
CarvedFile WalkSqlite(CarveReader& r);
// The next header's offset and size of the signature header.
CarvedFile WalkSevenZip(CarveReader& r);
// Pages to the one that ends the stream.
CarvedFile WalkOgg(CarveReader& r);
// The EBML header and the segment's size.
CarvedFile WalkMatroska(CarveReader& r);
// ID3v2, audio frames to the last one the encoder's frame or an ID3v1 tag confirms.
CarvedFile WalkMp3(CarveReader& r);
// Metadata blocks, then frames to the last sample STREAMINFO counts.
CarvedFile WalkFlac(CarveReader& r);
// The last sector the sector allocation table uses.
CarvedFile WalkOle2(CarveReader& r);
// Blocks to the end-of-archive block.
CarvedFile WalkRar(CarveReader& r);
// Members whose deflate stream zlib follows to a trailer that confirms it.
CarvedFile WalkGzip(CarveReader& r);

// Whether `bytes` begin with an MPEG audio frame that gives the byte count of the frames after
// it (an encoder's Xing, Info or VBRI frame): an MP3 without an ID3v2 tag begins so.
bool Mp3FirstFrameNamesItsBytes(const uint8_t* bytes, size_t length);

// The walk of `format`.
CarvedFile WalkCarvedFile(CarveFormat format, CarveBytes& bytes);
