/*
 * Gathers what a carved file says of itself, for naming and dating it. A JPEG takes its own path,
 * where libexif parses the head of the file; PDF and ZIP files get a title through a reader, and
 * other formats come back empty. Titles and camera models pass through FileNameSafe before they
 * are stored.
 */
#include "carve/CarvedContent.h"

#include <libexif/exif-data.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "carve/DocumentTitle.h"
#include "carve/MetadataText.h"

namespace {

// The EXIF block's place in a JPEG: the APP1 segment just after the start of image, or the
// one after a JFIF APP0.
constexpr size_t kExifSearchBytes = 128 * 1024;

std::string TagText(ExifData* data, ExifIfd ifd, ExifTag tag) {
    ExifEntry* entry = exif_content_get_entry(data->ifd[ifd], tag);
    if (entry == nullptr) return {};
    char text[128] = {};
    exif_entry_get_value(entry, text, sizeof text);
    return text;
}

// "2024:08:08 15:49:02", as EXIF writes it.
void ReadDate(const std::string& text, CarvedContent& content) {
    // Parsed into a separate copy, so a date that fails a check leaves the caller's content
    // untouched.
    CarvedContent c;
    if (std::sscanf(text.c_str(), "%4d:%2d:%2d %2d:%2d:%2d", &c.year, &c.month, &c.day, &c.hour,
                    &c.minute, &c.second) != 6)
        return;
    // 1980 to 2107 are the years a FAT timestamp can hold.
    if (c.year < 1980 || c.year > 2107 || c.month < 1 || c.month > 12 || c.day < 1 || c.day > 31 ||
        c.hour > 23 || c.minute > 59 || c.second > 59)
        return;
    // The model was read before the date and would be lost in the replacement.
    c.model = std::move(content.model);
    content = std::move(c);
}

// The photo's date of shooting and camera.
CarvedContent PhotoContent(CarveBytes& bytes) {
    CarvedContent content;
    std::vector<uint8_t> head(kExifSearchBytes);
    // A read fails as a whole, so the length is halved from 131072 until one succeeds; 512 is the
    // last size tried.
    size_t length = head.size();
    while (length > 512 && !bytes.Read(0, length, head.data())) length /= 2;
    if (length <= 512 && !bytes.Read(0, length, head.data())) return content;
    const std::unique_ptr<ExifData, decltype(&exif_data_unref)> data(
        exif_data_new_from_data(head.data(), static_cast<unsigned>(length)), &exif_data_unref);
    if (data == nullptr) return content;
    content.model = FileNameSafe(TagText(data.get(), EXIF_IFD_0, EXIF_TAG_MODEL));
    std::string taken = TagText(data.get(), EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL);
    // DateTime tells when the image was last changed, so it only stands in.
    if (taken.empty()) taken = TagText(data.get(), EXIF_IFD_0, EXIF_TAG_DATE_TIME);
    ReadDate(taken, content);
    return content;
}

}  // namespace

CarvedContent ReadCarvedContent(CarveFormat format, const CarvedFile& file, CarveBytes& bytes) {
    if (format == CarveFormat::Jpeg) return PhotoContent(bytes);
    CarvedContent content;
    CarveReader r(bytes);
    if (format == CarveFormat::Pdf) content.title = FileNameSafe(PdfTitle(r, file.length));
    if (format == CarveFormat::Zip)
        content.title = FileNameSafe(ZipDocumentTitle(r, file.length, file.extension));
    return content;
}
