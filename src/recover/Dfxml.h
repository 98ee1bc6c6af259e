// DFXML 1.1, the file listing forensic tools exchange (fiwalk, PhotoRec's report.xml).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "recover/ByteRuns.h"
#include "recover/UnreadableRanges.h"

// The volume a listing describes.
struct DfxmlVolume {
    uint64_t offset = 0;  // bytes into the source
    int partition = 0;    // number in the source's partition table, 0 without one
    uint32_t sectorSize = 0;
    uint32_t blockSize = 0;  // bytes per cluster
    std::string fileSystem;  // "FAT12", "FAT16", "FAT32", "exFAT"
};

// One found item as a fileobject. Times are ISO 8601 as the scan renders them, with the zone
// where the entry recorded it.
struct DfxmlFile {
    int index = 0;     // Varnel's entry index
    std::string path;  // from the volume's root, without a leading "/"
    bool directory = false;
    bool allocated = false;  // a live directory the walk went through
    std::optional<uint64_t> size;
    std::optional<std::string> modified;
    std::optional<std::string> created;
    std::optional<std::string> accessed;
    std::vector<ByteRun> runs;
    std::string sha256;  // of what was written, "" when nothing was
    std::string rating;  // RatingName: "good", "fair", "lost", "empty"; "" for directories
    std::string ratingReason;
    std::optional<std::string> firstCharFrom;
    uint32_t startCluster = 0;
    std::string result;                       // what recovery made of it, "" in a listing
    std::vector<UnreadableRange> unreadable;  // what recovery could not read, written as zeros
};

// Writes one DFXML document: the header at construction, then volumes with their files,
// then the end at Finish. Files are written as they come, so a listing of a million files is
// never held whole. Text is escaped for XML, and what is not UTF-8 (a name read in the wrong
// code page) is replaced, so the document always parses.
class DfxmlWriter {
  public:
    DfxmlWriter(std::ostream& out, const std::string& source, const std::string& commandLine);
    void BeginVolume(const DfxmlVolume& volume);
    void Write(const DfxmlFile& file);
    void EndVolume();
    void Finish();

  private:
    std::ostream& out_;
    std::string text_;
    uint64_t volumeOffset_ = 0;
    int partition_ = 0;
    bool inVolume_ = false;

    void Flush();
};

// The namespace of Varnel's own elements in a DFXML document.
inline constexpr const char* DFXML_VARNEL_NAMESPACE = "urn:x-varnel:dfxml:1";

// Text made safe for XML character data and attributes.
std::string XmlText(const std::string& text);
