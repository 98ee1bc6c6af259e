/*
 * Checks `varnel list` in its text, JSON and CSV forms, and `varnel recover` with its exit status,
 * summary and report. Images come from FatImageBuilder, from mtools where a directory entry has to
 * be reused, or from plain bytes for a blank or partitioned disk. Files are added and then
 * deleted, so the tests know which names, clusters and contents should come back. The output is
 * compared whole where its layout matters, and parsed as JSON where only the values do.
 * SmallFloppy is shared by several tests, so a change to it shifts the rows and counts they
 * expect.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "fixtures/ImageFile.h"
#include "fixtures/MtoolsImage.h"
#include "fixtures/PartitionTableBytes.h"
#include "fixtures/TempDir.h"
#include "fixtures/VarnelRun.h"

namespace {

// A floppy with one of each: a deleted file with a long name in a live directory, a deleted
// 8.3 file in the root, and a deleted directory with a file in it (8.3 names lose their first
// character). Built in memory, so every
// byte (dates included) is the same on every run.
FatImageBuilder SmallFloppy() {
    FatImageBuilder b(FatType::Fat12);
    // The order of the calls fixes the cluster numbers in the expected table. With 512-byte
    // clusters DOCS takes 2, the 3000-byte report 3 to 8, KEEP.TXT 9, NOTE.TXT 10, OLD 11 and the
    // letter 12 and 13.
    b.AddDirectory("/DOCS");
    b.AddFile("/DOCS/Report 2024.txt", PatternBytes(3000, 7));
    b.AddFile("/DOCS/KEEP.TXT", "kept");
    b.AddFile("/NOTE.TXT", "a note");
    b.AddDirectory("/OLD");
    b.AddFile("/OLD/Letter, final.txt", PatternBytes(700, 9));
    // Deleted only after everything has been added, so no file of this floppy can take over the
    // freed clusters and spoil the "good" ratings.
    b.DeleteFile("/DOCS/Report 2024.txt");
    b.DeleteFile("/NOTE.TXT");
    b.DeleteTree("/OLD");
    return b;
}

TEST(CliList, TextOfASmallFloppy) {
    ImageFile image(SmallFloppy());
    const VarnelRun run = RunVarnelWith({"list", image.Path()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // DOCS is live and appears only as the parent of a deleted file; KEEP.TXT is live and does not
    // appear at all. Deleting overwrites the first byte of an 8.3 entry, which gives "?OTE.TXT",
    // while a long name is stored in entries of its own and survives whole.
    EXPECT_EQ(
        run.out,
        "INDEX  KIND         RATING  SIZE  CLUSTER  MODIFIED             PATH\n"
        "    1  dir          -          -        2  -                    /DOCS\n"
        "    2  file         good    3000        3  2024-05-17 12:34:56  /DOCS/Report 2024.txt\n"
        "    3  file         good       6       10  2024-05-17 12:34:56  /?OTE.TXT\n"
        "    4  deleted-dir  -          -       11  2024-05-17 12:34:56  /?LD\n"
        "    5  file         good     700       12  2024-05-17 12:34:56  /?LD/Letter, final.txt\n");
}

TEST(CliList, JsonOfASmallFloppy) {
    ImageFile image(SmallFloppy());
    const VarnelRun run = RunVarnelWith({"list", "--format", "json", image.Path()});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json list = nlohmann::json::parse(run.out);
    ASSERT_TRUE(list.is_array());
    std::vector<std::string> paths;
    for (const auto& item : list) paths.push_back(item["path"]);
    // The same order as the table: a directory comes just before what it holds.
    EXPECT_EQ(paths, (std::vector<std::string>{"/DOCS", "/DOCS/Report 2024.txt", "/?OTE.TXT",
                                               "/?LD", "/?LD/Letter, final.txt"}));
    const auto& report = list[1];
    EXPECT_EQ(report["kind"], "file");
    EXPECT_EQ(report["name"], "Report 2024.txt");
    EXPECT_EQ(report["size"], 3000);
    EXPECT_EQ(report["rating"], "good");
    // The level matches the number of names in the path, two for /DOCS/Report 2024.txt.
    EXPECT_EQ(report["level"], 2);
    EXPECT_EQ(report["modified"], "2024-05-17T12:34:56");
    EXPECT_EQ(list[3]["kind"], "deleted-dir");
    // The live directory has no date here; the table shows "-" for the same value.
    EXPECT_TRUE(list[0]["modified"].is_null());
}

TEST(CliList, CsvOfASmallFloppy) {
    ImageFile image(SmallFloppy());
    const VarnelRun run = RunVarnelWith({"list", "--format", "csv", image.Path()});
    ASSERT_EQ(run.status, 0) << run.err;
    // Pins the complete header up to its CRLF, so a column added, renamed or moved has to be
    // changed here too.
    EXPECT_EQ(run.out.substr(0, run.out.find("\r\n")),
              "drive,partition,index,kind,name,shortName,firstCharLost,firstCharFrom,path,"
              "outputName,size,"
              "rating,reason,startCluster,clusters,attributes,level,created,modified,accessed");
    // Only fields that contain a comma are quoted. The short name has lost its first letter, but
    // firstCharLost is false because the long name supplies it, as the next column says.
    EXPECT_NE(run.out.find(
                  ",\"Letter, final.txt\",?ETTER~1.TXT,false,long name,\"/?LD/Letter, final.txt\","
                  "\"Letter, final.txt\",700,good,\"all clusters free, content not read\","),
              std::string::npos)
        << run.out;
}

TEST(CliList, ShortNamesLeaveTheLongNamesOut) {
    ImageFile image(SmallFloppy());
    const VarnelRun run = RunVarnelWith({"list", "--short-names", image.Path()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("Report 2024.txt"), std::string::npos) << run.out;
    // The short name was REPORT~1.TXT. The search starts at its second letter, so it does not
    // depend on what stands in for the lost one.
    EXPECT_NE(run.out.find("EPORT~1.TXT"), std::string::npos) << run.out;
}

TEST(CliList, AnUnreadableDriveShowsTheDriveCommandsMessage) {
    ImageFile image(std::vector<uint8_t>(64 * 1024, 0));
    const VarnelRun run = RunVarnelWith({"list", "--format", "json", image.Path()});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err.rfind("varnel: ", 0), 0u) << run.err;
    // Standard output is still valid JSON, an empty array, so a script can parse it even when the
    // status is 3.
    EXPECT_EQ(nlohmann::json::parse(run.out), nlohmann::json::array());
}

// A directory removed with mdeltree whose own entry was then reused for a new, empty file:
// the walk cannot reach its cluster, the complete scan can, and puts it back under ARCHIV (which
// the walk had dropped: it holds no deleted file of its own), named by its cluster.
TEST(CliList, TheCompleteScanFindsADirectoryNoLongerReachable) {
    TempDir dir;
    MtoolsImage image = MtoolsImage::MakeFatImage(dir / "lost.img", FatType::Fat16, 16);
    image.Mmd("/ARCHIV");
    image.Mmd("/ARCHIV/ALT");
    image.McopyBytes(PatternBytes(5000, 3), "/ARCHIV/ALT/Steuer 2019.pdf");
    image.Mdeltree("/ARCHIV/ALT");
    // The new entry takes the place ALT's entry had in ARCHIV. It must be empty: a file with
    // content needs a cluster and could overwrite the old directory that the complete scan is
    // meant to find.
    image.McopyBytes({}, "/ARCHIV/LEER.TXT");

    const VarnelRun standard = RunVarnelWith({"list", "--format", "json", image.Path()});
    ASSERT_EQ(standard.status, 0) << standard.err;
    // With ALT's entry gone, the walk meets nothing deleted, so not even ARCHIV is listed.
    EXPECT_EQ(nlohmann::json::parse(standard.out), nlohmann::json::array());

    const VarnelRun complete =
        RunVarnelWith({"list", "--complete", "--format", "json", image.Path()});
    ASSERT_EQ(complete.status, 0) << complete.err;
    const nlohmann::json list = nlohmann::json::parse(complete.out);
    ASSERT_EQ(list.size(), 3u) << complete.out;
    EXPECT_EQ(list[0]["kind"], "dir");
    EXPECT_EQ(list[0]["path"], "/ARCHIV");
    EXPECT_EQ(list[1]["kind"], "deleted-dir");
    EXPECT_EQ(list[1]["level"], 2);
    // The directory's real name is lost with its entry, so the test takes the name from the output
    // and checks only that the paths are built from it.
    EXPECT_EQ(list[1]["path"], "/ARCHIV/" + list[1]["name"].get<std::string>());
    EXPECT_EQ(list[2]["path"], list[1]["path"].get<std::string>() + "/Steuer 2019.pdf");
    EXPECT_EQ(list[2]["size"], 5000);
}

// Two FAT16 volumes behind an MBR.
std::vector<uint8_t> TwoPartitionDisk() {
    FatImageBuilder first(FatType::Fat16);
    first.AddFile("/ONE.TXT", "first");
    first.DeleteFile("/ONE.TXT");
    FatImageBuilder second(FatType::Fat16);
    second.AddFile("/TWO.TXT", "second");
    second.DeleteFile("/TWO.TXT");
    // The first volume starts at sector 2048, 1 MiB into the disk, and the second follows without
    // a gap. If the first had 32768 sectors, the second would start at 34816.
    constexpr uint32_t kStart = 2048;
    const uint32_t firstSectors = static_cast<uint32_t>(first.Image().size() / 512);
    const uint32_t secondStart = kStart + firstSectors;
    // The zeroed lead-in leaves room for the partition table, which is written once both volumes
    // are in place.
    std::vector<uint8_t> disk(size_t{kStart} * 512, 0);
    disk.insert(disk.end(), first.Image().begin(), first.Image().end());
    disk.insert(disk.end(), second.Image().begin(), second.Image().end());
    WriteMbrEntry(disk, 0, 0, MBR_TYPE_FAT16, kStart, firstSectors);
    WriteMbrEntry(disk, 0, 1, MBR_TYPE_FAT16, secondStart,
                  static_cast<uint32_t>(second.Image().size() / 512));
    // Without the signature the first sector does not count as an MBR.
    WriteBootSignature(disk, 0);
    return disk;
}

TEST(CliList, EveryPartitionOfASourceIsListedUnlessOneIsChosen) {
    ImageFile image(TwoPartitionDisk());
    const VarnelRun both = RunVarnelWith({"list", "--format", "json", image.Path()});
    ASSERT_EQ(both.status, 0) << both.err;
    const nlohmann::json list = nlohmann::json::parse(both.out);
    ASSERT_EQ(list.size(), 2u) << both.out;
    // Partitions are numbered from 1, while the table entries written above are indexed from 0.
    EXPECT_EQ(list[0]["partition"], 1);
    EXPECT_EQ(list[0]["path"], "/?NE.TXT");
    EXPECT_EQ(list[1]["partition"], 2);
    EXPECT_EQ(list[1]["path"], "/?WO.TXT");
    // Both come from one source, yet each partition gets a drive of its own.
    EXPECT_NE(list[0]["drive"], list[1]["drive"]);

    const VarnelRun text = RunVarnelWith({"list", image.Path()});
    EXPECT_NE(text.out.find("(partition 1)"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("(partition 2)"), std::string::npos);

    const VarnelRun second =
        RunVarnelWith({"list", "--partition", "2", "--format", "json", image.Path()});
    ASSERT_EQ(second.status, 0) << second.err;
    const nlohmann::json only = nlohmann::json::parse(second.out);
    ASSERT_EQ(only.size(), 1u);
    EXPECT_EQ(only[0]["path"], "/?WO.TXT");
    // The same fields as when every partition is listed.
    EXPECT_EQ(only[0]["partition"], 2);
    EXPECT_TRUE(only[0]["drive"].is_string());
}

TEST(CliList, RecoveringFromSeveralPartitionsNeedsOneChosen) {
    ImageFile image(TwoPartitionDisk());
    const std::string destination = (image.Directory().path() / "out").string();
    const VarnelRun both = RunVarnelWith({"recover", image.Path(), "--to", destination, "--all"});
    // Status 2 is for a command that cannot be carried out as given, and the message names the
    // option to add; a drive that cannot be read gives 3.
    EXPECT_EQ(both.status, 2);
    EXPECT_NE(both.err.find("--partition"), std::string::npos) << both.err;
    const VarnelRun second =
        RunVarnelWith({"recover", image.Path(), "--partition", "2", "--to", destination, "--all"});
    EXPECT_EQ(second.status, 0) << second.err;
    // Recovery writes "_" for the lost first character where the listing shows "?".
    EXPECT_TRUE(std::filesystem::exists(image.Directory().path() / "out" / "_WO.TXT"));
}

TEST(CliList, ADriveBoundWithTheDriveOptionIsNamedByItsLetter) {
    ImageFile image(SmallFloppy());
    const VarnelRun run =
        RunVarnelWith({"--drive", "e=" + image.Path(), "list", "--format", "json", "E:"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out).size(), 5u);
    // A letter bound to nothing ends with the same status as an unreadable drive.
    const VarnelRun unbound = RunVarnelWith({"list", "Q:"});
    EXPECT_EQ(unbound.status, 3);
}

// `recover --all` leaves out what is rated lost (clusters of zeros are no photo) and says so;
// --include-lost writes it as the bytes are. The listing names the rating in JSON.
TEST(CliRecover, AllLeavesOutLostFilesUnlessAsked) {
    FatImageBuilder b(FatType::Fat16);
    b.AddFile("/ZEROS.JPG", std::vector<uint8_t>(20000, 0));
    b.AddFile("/KEPT.TXT", PatternBytes(3000, 4));
    b.DeleteFile("/ZEROS.JPG");
    b.DeleteFile("/KEPT.TXT");
    TempDir dir;
    const std::string image = dir / "card.img";
    b.WriteTo(image);
    const VarnelRun list = RunVarnelWith({"list", "--format", "json", image});
    // Searched as raw text, so the match also depends on the space after the colon in the JSON.
    EXPECT_NE(list.out.find("\"rating\": \"lost\""), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("content is all zeros"), std::string::npos) << list.out;
    for (const bool include : {false, true}) {
        // Each pass has its own folder, so a photo written by one cannot be taken for the other's.
        const std::string out = dir / (include ? "with" : "without");
        std::vector<std::string> argv = {"recover", "--all", image, "--to", out};
        if (include) argv.push_back("--include-lost");
        const VarnelRun run = RunVarnelWith(argv);
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(out) / "_EPT.TXT")) << run.err;
        // The photo exists exactly when it was asked for, and the note about files left out
        // appears exactly when it was not.
        EXPECT_EQ(std::filesystem::exists(std::filesystem::path(out) / "_EROS.JPG"), include)
            << run.err;
        EXPECT_EQ(run.err.find("1 file rated lost left out") != std::string::npos, !include)
            << run.err;
    }
}

// A lost file written anyway (asked for with --include-lost) is counted apart, in the summary
// and the report, and never as recovered: its bytes are no photo.
TEST(CliRecover, ALostFileWrittenAnywayIsNotCountedRecovered) {
    FatImageBuilder b(FatType::Fat16);
    b.AddFile("/ZEROS.JPG", std::vector<uint8_t>(20000, 0));
    b.AddFile("/KEPT.TXT", PatternBytes(3000, 4));
    b.DeleteFile("/ZEROS.JPG");
    b.DeleteFile("/KEPT.TXT");
    TempDir dir;
    const std::string image = dir / "card.img";
    b.WriteTo(image);
    const std::string reportPath = dir / "report.json";
    const VarnelRun run = RunVarnelWith(
        {"recover", "--all", "--include-lost", image, "--to", dir / "out", "--report", reportPath});
    EXPECT_EQ(run.status, 0) << run.err;
    // KEPT.TXT is the one recovered; the zeroed photo appears only in the separate count after the
    // semicolon.
    EXPECT_NE(run.err.find("1 recovered, 0 incomplete"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("; 1 written, content lost"), std::string::npos) << run.err;

    std::ifstream in(reportPath);
    const nlohmann::json report = nlohmann::json::parse(in);
    EXPECT_EQ(report["summary"]["recovered"], 1);
    EXPECT_EQ(report["summary"]["contentLost"], 1);
    for (const nlohmann::json& file : report["files"]) {
        const bool lost = file["rating"] == "lost";
        EXPECT_EQ(file["result"], lost ? "written, content lost" : "recovered") << file.dump();
        // Earlier codes keep their numbers; the lost one gets a number of its own.
        EXPECT_EQ(file["code"], lost ? 24 : 1) << file.dump();
    }
}

// The listing reads the bytes of files whose type it checks; a file of another type whose
// clusters now hold zeros is rated as its clusters are, and what recovery writes tells the
// rest: it is counted written, content lost, never recovered.
TEST(CliRecover, AFileWrittenAsZerosIsNotCountedRecoveredWhateverItsType) {
    FatImageBuilder b(FatType::Fat16);
    // Being no checked type, this file is not rated lost in advance. That is why --all writes it
    // here without --include-lost.
    b.AddFile("/TRIMMED.BIN", std::vector<uint8_t>(9000, 0));
    b.AddFile("/KEPT.TXT", PatternBytes(3000, 4));
    b.DeleteFile("/TRIMMED.BIN");
    b.DeleteFile("/KEPT.TXT");
    TempDir dir;
    const std::string image = dir / "card.img";
    b.WriteTo(image);
    const std::string reportPath = dir / "report.json";
    const VarnelRun run =
        RunVarnelWith({"recover", "--all", image, "--to", dir / "out", "--report", reportPath});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("1 recovered, 0 incomplete"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("; 1 written, content lost"), std::string::npos) << run.err;
    std::ifstream in(reportPath);
    const nlohmann::json report = nlohmann::json::parse(in);
    for (const nlohmann::json& file : report["files"]) {
        // Told apart by size, 9000 against 3000 bytes, because the rating does not mark this file
        // as lost.
        const bool zeros = file["size"] == 9000;
        EXPECT_EQ(file["result"], zeros ? "written, content lost" : "recovered") << file.dump();
    }
}

}  // namespace
