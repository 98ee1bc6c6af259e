/*
 * Checks what `varnel info` and `varnel drives` print for volumes whose contents are known
 * beforehand. A test writes one or more images to files, hands their paths to RunVarnelWith, and
 * then looks at the exit status and the captured output. The expected values come from the
 * builder's geometry, from the arguments given to the mkfs tools, or stand in the test itself.
 * InfoFields and Words take the layout out of the output, so column positions matter only in the
 * tests that measure them. An image must be complete before the run, since the command gets
 * nothing but its path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "fixtures/ImageFile.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolProcess.h"
#include "fixtures/VarnelRun.h"

namespace {

// The "  name: value" lines of `varnel info` for one drive.
std::map<std::string, std::string> InfoFields(const std::string& out) {
    // For "  label: HOLIDAY" the first ": " is at 7, so the name is the 5 characters from 2 and
    // the value starts at 9. A later ": " stays in the value. A name that occurs twice keeps its
    // last value, so the output for several drives would be mixed together here.
    std::map<std::string, std::string> fields;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(": ");
        if (line.rfind("  ", 0) != 0 || colon == std::string::npos) continue;
        fields[line.substr(2, colon - 2)] = line.substr(colon + 2);
    }
    return fields;
}

std::string Text(uint32_t value) {
    return std::to_string(value);
}

// Runs once per FAT type. The enumerator's integer value doubles as the number in names such as
// FAT12.
class CliInfo : public testing::TestWithParam<FatType> {};

TEST_P(CliInfo, ShowsTheGeometryAndFreeSpaceOfTheVolume) {
    FatImageBuilder b(GetParam());
    b.AddDirectory("/DOCS");
    // One byte more than three clusters, so the file takes a fourth.
    b.AddFile("/DOCS/a.bin", PatternBytes(3 * b.ClusterSize() + 1));
    b.AddFile("/gone.bin", PatternBytes(b.ClusterSize()));
    // Its cluster must count as free again in the sum at the end.
    b.DeleteFile("/gone.bin");
    const FatGeometry& g = b.Geometry();
    ImageFile image(b);

    const VarnelRun run = RunVarnelWith({"info", image.Path()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Not const, because operator[] is used below: a missing field then reads as an empty string
    // and fails its comparison. It also inserts the name, so the count() check for FAT32 works
    // only while nothing before it has indexed rootEntryCount.
    auto fields = InfoFields(run.out);
    EXPECT_EQ(fields["fatType"], "FAT" + std::to_string(static_cast<int>(GetParam())));
    EXPECT_EQ(fields["source"], image.Path());
    EXPECT_EQ(fields["bytesPerSector"], Text(g.bytesPerSector));
    EXPECT_EQ(fields["sectorsPerCluster"], Text(g.sectorsPerCluster));
    EXPECT_EQ(fields["bytesPerCluster"], Text(g.bytesPerCluster));
    EXPECT_EQ(fields["reservedSectors"], Text(g.reservedSectors));
    EXPECT_EQ(fields["fatCount"], Text(g.fatCount));
    EXPECT_EQ(fields["sectorsPerFat"], Text(g.sectorsPerFat));
    EXPECT_EQ(fields["totalSectors"], Text(g.totalSectors));
    EXPECT_EQ(fields["firstDataSector"], Text(g.firstDataSector));
    EXPECT_EQ(fields["clusterLimit"], Text(g.clusterLimit));
    // On FAT32 the root directory is an ordinary cluster chain; FAT12 and FAT16 keep it in a fixed
    // area with a fixed number of entries.
    if (GetParam() == FatType::Fat32) {
        EXPECT_EQ(fields["rootCluster"], Text(g.rootCluster));
        EXPECT_EQ(fields["fatMirroring"], "1");
        EXPECT_EQ(fields["activeFat"], "0");
        EXPECT_EQ(fields.count("rootEntryCount"), 0u);
    } else {
        EXPECT_EQ(fields["rootEntryCount"], Text(g.rootEntryCount));
        EXPECT_EQ(fields["rootDirStart"], Text(g.rootDirStart));
        EXPECT_EQ(fields["rootDirSectors"], Text(g.rootDirSectors));
    }
    // In use: the directory, four clusters of a.bin, and on FAT32 the root directory.
    const uint32_t used = GetParam() == FatType::Fat32 ? 6 : 5;
    // Cluster numbers start at 2 and clusterLimit is one past the last. A limit of 102 means 100
    // clusters, so 95 are free on FAT16 and 94 on FAT32.
    EXPECT_EQ(fields["freeClusters"], Text(g.clusterLimit - 2 - used));
    EXPECT_EQ(fields["fatCopiesDiffer"], "0");
}

INSTANTIATE_TEST_SUITE_P(Types, CliInfo,
                         testing::Values(FatType::Fat12, FatType::Fat16, FatType::Fat32),
                         [](const testing::TestParamInfo<FatType>& p) {
                             return "Fat" + std::to_string(static_cast<int>(p.param));
                         });

// fatBits is both the -F argument and the end of the test name; size is the rounded text expected
// for bytes.
struct LabelledCard {
    const char* fatBits;
    uint64_t bytes;
    const char* size;
};

class CliInfoNames : public testing::TestWithParam<LabelledCard> {};

// What mkfs.fat wrote: the label in the boot sector and the root directory, the serial number
// and the OEM name; sizes for people beside the exact bytes.
TEST_P(CliInfoNames, ShowsLabelSerialOemNameAndSizes) {
    TempDir dir;
    const std::string path = dir / "card.img";
    // resize_file needs a file that exists, and mkfs.fat takes the volume size from the file's
    // length.
    std::ofstream(path, std::ios::binary).close();
    std::filesystem::resize_file(path, GetParam().bytes);
    RunToolOrFail({"mkfs.fat", "-F", GetParam().fatBits, "-n", "HOLIDAY", "-i", "1234ABCD", path});
    const VarnelRun run = RunVarnelWith({"info", path});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto fields = InfoFields(run.out);
    EXPECT_EQ(fields.at("label"), "HOLIDAY");
    EXPECT_EQ(fields.at("bootSectorLabel"), "HOLIDAY");
    EXPECT_EQ(fields.at("serialNumber"), "1234-ABCD");
    EXPECT_EQ(fields.at("oemName"), "mkfs.fat");
    // The 16 MiB card must show "16 MiB (16777216 bytes)".
    EXPECT_EQ(fields.at("size"),
              std::string(GetParam().size) + " (" + std::to_string(GetParam().bytes) + " bytes)");
    // mkfs.fat picks the cluster size, so the free bytes are worked out from the fields printed:
    // 100 clusters of 2048 bytes must appear as "(204800 bytes)".
    const uint64_t freeBytes =
        std::stoull(fields.at("freeClusters")) * std::stoull(fields.at("bytesPerCluster"));
    std::string exact(1, '(');  // appended: GCC 12 warns falsely on "(" + a temporary
    exact += std::to_string(freeBytes) + " bytes)";
    EXPECT_NE(fields.at("free").find(exact), std::string::npos) << fields.at("free");
    EXPECT_NE(fields.find("totalSectors"), fields.end());  // the raw fields stay
}

INSTANTIATE_TEST_SUITE_P(Types, CliInfoNames,
                         testing::Values(LabelledCard{"16", 16 * 1024 * 1024, "16 MiB"},
                                         LabelledCard{"32", 40 * 1024 * 1024, "40 MiB"}),
                         [](const auto& p) { return std::string("Fat") + p.param.fatBits; });

TEST(CliInfoCopies, FatCopiesThatDifferAreShown) {
    FatImageBuilder b(FatType::Fat16);
    b.AddFile("/a.bin", PatternBytes(100));
    b.SetFatEntry(40, 0xFFFF, 1);  // only the second copy
    ImageFile image(b);
    const VarnelRun run = RunVarnelWith({"info", image.Path()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(InfoFields(run.out)["fatCopiesDiffer"], "1") << run.out;
}

TEST(CliInfoMessages, ADriveThatCannotBeReadShowsTheDriveCommandsMessage) {
    FatImageBuilder good(FatType::Fat12);
    ImageFile readable(good);
    ImageFile zeros(std::vector<uint8_t>(64 * 1024, 0));
    // One unreadable drive is enough for status 3, yet the readable one is still described. The
    // text is searched directly because InfoFields would merge the two drives.
    const VarnelRun run = RunVarnelWith({"info", readable.Path(), zeros.Path()});
    EXPECT_EQ(run.status, 3);
    // The message is part of the description; nothing goes to stderr for it.
    EXPECT_NE(run.out.find("  message: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\n\nDrive "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  fatType: FAT12"), std::string::npos) << run.out;
}

// The words of a table row, one space between them.
std::string Words(const std::string& row) {
    // Reading with >> drops the padding: "C:   fixed" becomes "C: fixed".
    std::istringstream in(row);
    std::string words;
    for (std::string word; in >> word;) words += (words.empty() ? "" : " ") + word;
    return words;
}

TEST(CliDrives, ListsTheBoundSourcesWithTheirFileSystemAndMarksWhatItCannotRead) {
    // The 1.4 MiB and 40 MiB expected below are the builder's sizes for these two types.
    FatImageBuilder floppy(FatType::Fat12);
    FatImageBuilder disk(FatType::Fat32);
    ImageFile a(floppy);
    ImageFile c(disk);
    TempDir dir;
    const std::string zeros = dir / "zeros.img";
    std::ofstream(zeros, std::ios::binary).close();
    std::filesystem::resize_file(zeros, 8 * 1024 * 1024);
    const VarnelRun run = RunVarnelWith({"drives", a.Path(), c.Path(), zeros});
    // Unlike info, drives succeeds although one source has no file system it can read.
    ASSERT_EQ(run.status, 0) << run.err;
    // The block devices found come after the sources given, and their labels may widen the
    // columns: each row is compared word by word, and its source must stand under SOURCE.
    std::istringstream lines(run.out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    // An assertion, since rows 0 to 3 are indexed below; block devices of the machine may add
    // more.
    ASSERT_GE(rows.size(), 4u) << run.out;
    EXPECT_EQ(Words(rows[0]), "DRIVE TYPE FS LABEL SIZE PARTITION SOURCE");
    EXPECT_EQ(Words(rows[1]), "A: removable FAT12 - 1.4 MiB - " + a.Path());
    EXPECT_EQ(Words(rows[2]), "C: fixed FAT32 - 40 MiB - " + c.Path());
    EXPECT_EQ(Words(rows[3]), "D: fixed all zero - 8.0 MiB - " + zeros);
    const size_t sourceColumn = rows[0].find("SOURCE");
    EXPECT_EQ(rows[1].find(a.Path()), sourceColumn) << run.out;
    EXPECT_EQ(rows[2].find(c.Path()), sourceColumn) << run.out;
    EXPECT_EQ(rows[3].find(zeros), sourceColumn) << run.out;
}

TEST(CliDrives, ALabelBeyondAsciiKeepsTheColumnsAfterItInLine) {
    TempDir dir;
    const std::string path = dir / "card.img";
    std::ofstream(path, std::ios::binary).close();
    std::filesystem::resize_file(path, 8 * 1024 * 1024);
    RunToolOrFail({"mkfs.exfat", "-L", "Fotos Äpfel", path});
    const VarnelRun run = RunVarnelWith({"drives", path});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    std::string header;
    std::string row;
    // Two lines are enough: the source given is listed right after the header.
    std::getline(lines, header);
    std::getline(lines, row);
    // "Ä" is two bytes of UTF-8 but one column on the terminal.
    EXPECT_EQ(row.find("8.0 MiB"), header.find("SIZE") + 1) << run.out;
}

}  // namespace
