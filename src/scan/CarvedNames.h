#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "carve/CarvedContent.h"
#include "scan/EntryTime.h"

// What a carved file is called: from its content where the content says ("2024-08-08
// 15.49.02 Canon EOS 80D.jpg", a document's title: "Quarterly report.docx"), else by its first
// cluster ("file_1234.jpg"); a name taken already gets " (2)", " (3)"... Lives for one scan's
// carved files.
class CarvedNamer {
  public:
    std::string NameFor(uint32_t cluster, const std::string& extension,
                        const CarvedContent& content);

  private:
    std::unordered_set<std::string> taken_;
};

// The folder a carved file is listed in, by its type: "JPG", "MP4", "DOCX".
std::string CarvedTypeName(const std::string& extension);

// The content's date as an entry would store it; date 0 where it says none.
EntryTime CarvedTime(const CarvedContent& content);
