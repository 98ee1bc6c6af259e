/*
 * Checks recovery from the recording of one file's result up to the closing messages and the files
 * written. The report tests feed result codes or flags straight into a RecoverReport. The fixture
 * tests build a FAT16 image with deleted files, scan it, optionally damage the volume, the image
 * or the destination, and then recover by name. Each recovery makes a plan, runs it and shows the
 * run's report, so a test can compare the full list of messages in order and look at the
 * destination folder. ScanVolume must come first, since entries are looked up in the scanned
 * drive.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "fat/FatVolume.h"
#include "fixtures/FatImageBuilder.h"
#include "fixtures/FileBytes.h"
#include "fixtures/FileSizeLimit.h"
#include "fixtures/RecoverResults.h"
#include "fixtures/ScannedDrive.h"
#include "fixtures/TempDir.h"
#include "recover/PlanRun.h"
#include "recover/RecoverCommand.h"
#include "recover/RecoverPlan.h"
#include "recover/RecoverResult.h"
#include "seams/MessageTexts.h"

namespace fs = std::filesystem;

namespace {

// The closing words say what happened in plain words, with no "file(s)".
const std::string kRecovered = "The recovered files are in:\n";
// These texts are spelled out in full and compared whole, so a change of wording in the program
// must be repeated here.
const std::string kIncomplete =
    "Some files could be recovered only in part: they were stored in pieces, and not every "
    "piece was found.";
const std::string kInvalidName =
    "Some files were not recovered: the destination does not accept their names. Recover them "
    "to a folder on a disk formatted for Linux (ext4, for example).";
const std::string kAllocated =
    "Some files were not recovered: their space on the drive is used by other files now.";
const std::string kNotUndeleted = "Some files could not be recovered.";
const std::string kReadError = TEXT_READ_ERROR;
const std::string kDefaultExtension =
    "Some files were saved with the extension .ZEP, as their own could not be used.";
const std::string kDefaultName =
    "Some files were saved as ZEP_0001 and so on, as their names could not be used.";
// A function rather than a constant, because the destination stands in the middle of the text and
// differs from test to test.
std::string SameName(const std::string& destination) {
    return "Some files were not saved: files of the same names are already in\n" + destination +
           "\nRecover them into an empty folder.";
}

// ---- Recording one result ------------------------------------------------------------------

// Every flag of a report, to compare two reports whole.
std::vector<bool> ReportFlags(const RecoverReport& report) {
    // A flag added to RecoverReport must be added here too, or the comparison of two reports will
    // not notice it. The order matters only in that both sides use the same one.
    return {report.recovered,   report.sameNameExists,       report.incomplete,
            report.invalidName, report.spaceAllocated,       report.allUndeleted,
            report.readError,   report.defaultExtensionUsed, report.defaultNameUsed};
}

class RecoverReportRecord : public testing::TestWithParam<RecoverResult> {};

// The name flags set their own report flags and change nothing of what the code sets.
TEST_P(RecoverReportRecord, TakesTheNameFlagsBesideTheCode) {
    const RecoverResult& result = GetParam();
    RecoverReport report;
    report.Record(result);
    EXPECT_EQ(report.defaultNameUsed, result.defaultName);
    EXPECT_EQ(report.defaultExtensionUsed, result.defaultExtension);
    // The expected report is built from the code alone, with the two name flags then set by hand.
    // If a name flag also touched recovered or allUndeleted, for example, the two reports would
    // differ.
    RecoverReport bare;
    bare.Record({result.code});
    bare.defaultNameUsed = result.defaultName;
    bare.defaultExtensionUsed = result.defaultExtension;
    EXPECT_EQ(ReportFlags(report), ReportFlags(bare));
}

// The name flags are combined with success and with several failures, so that an effect showing up
// with only one kind of code is caught as well.
INSTANTIATE_TEST_SUITE_P(Codes, RecoverReportRecord,
                         testing::Values(RecoverResult{RecoverCode::Done, false, false},
                                         RecoverResult{RecoverCode::Done, true, false},
                                         RecoverResult{RecoverCode::Done, false, true},
                                         RecoverResult{RecoverCode::Done, true, true},
                                         RecoverResult{RecoverCode::NameInvalid, true, true},
                                         RecoverResult{RecoverCode::Incomplete, false, true},
                                         RecoverResult{RecoverCode::WriteError, true, false},
                                         RecoverResult{RecoverCode::NameInvalid, false, false}));

// A plain test beside the parameterized suite: the instance name puts "Codes/" before that suite's
// name, so the two are registered apart.
TEST(RecoverReportRecord, BaseCodesSetTheirFlags) {
    RecoverReport report;
    // All five codes go into one report, so this also shows that flags add up: spaceAllocated is
    // set by the first code and must survive the four after it.
    for (RecoverCode code :
         {RecoverCode::SpaceAllocated, RecoverCode::ReadError, RecoverCode::NameExists,
          RecoverCode::Incomplete, RecoverCode::NameInvalid})
        report.Record({code});
    EXPECT_FALSE(report.recovered);
    EXPECT_TRUE(report.spaceAllocated);
    EXPECT_TRUE(report.readError);
    // This flag reads the other way round from the rest: false means that some file could not be
    // recovered, and it is false that brings the closing line about it.
    EXPECT_FALSE(report.allUndeleted);
    EXPECT_TRUE(report.sameNameExists);
    EXPECT_TRUE(report.incomplete);
    EXPECT_TRUE(report.invalidName);
}

// ---- The command on a scanned volume -------------------------------------------------------

struct DeletedFile {
    std::string name;
    size_t size;
    std::vector<uint32_t> clusters = {};  // empty: the next free ones
};

// A FAT16 volume with a directory DOCS (holding one deleted file) and deleted files in the
// root, scanned through the drive command, and recovered as the front ends recover.
class RecoverCommandTest : public testing::Test {
  protected:
    // Returns void because ASSERT_TRUE leaves the function with a bare return.
    void ScanVolume(const std::vector<DeletedFile>& files) {
        FatImageBuilder builder(FatType::Fat16);
        builder.AddDirectory("/DOCS");
        builder.AddFile("/DOCS/inner.txt", PatternBytes(300, 9));
        uint8_t seed = 1;
        for (const auto& file : files) {
            // Each file gets its own seed, so a file written with another one's content fails the
            // comparison in Written. The bytes are kept under the bare name, without the leading
            // slash used in the image.
            contents_[file.name] = PatternBytes(file.size, seed++);
            builder.AddFile("/" + file.name, contents_[file.name],
                            EntryOptions{.clusters = file.clusters});
        }
        // Deleted only now, so that no file's clusters are taken again by the next one.
        builder.DeleteFile("/DOCS/inner.txt");
        for (const auto& file : files) builder.DeleteFile("/" + file.name);
        drive.Scan(builder);
        ASSERT_TRUE(drive.doc.HasVolume());
    }

    // Gives access to the scanned volume itself, so a test can change its state between the scan
    // and the recovery.
    FatVolume& Volume() { return *drive.doc.VolumeAs<FatVolume>(); }

    int Index(const std::string& name) {
        int index = drive.Find(name);
        EXPECT_GE(index, 0) << name;
        return index;
    }

    // Names are turned into entry indices in the order given, and that is the order in which the
    // plan receives them.
    std::vector<std::string> Recover(const std::vector<std::string>& names) {
        std::vector<int> selected;
        for (const auto& name : names) selected.push_back(Index(name));
        return RecoverIndices(selected);
    }

    // The selected entries through the recover plan and its run, as both front ends recover,
    // with the run's closing messages.
    std::vector<std::string> RecoverIndices(const std::vector<int>& selected) {
        // Drops the messages of the scan and of earlier recoveries, so the returned list holds
        // this run's alone.
        drive.messages.messages.clear();
        const RecoverPlan plan = PlanRecovery(drive.Entries(), selected, false);
        // The run takes the destination here, so a test that wants another one must set it before
        // it calls Recover.
        RecoverPlanRun run(drive.doc.Source(), drive.messages, drive.Entries(), destination);
        run.Run(plan);
        // Messages raised during the run are already in the list by now, so they come before the
        // closing ones.
        run.report.Show(drive.messages, drive.doc.Source(), destination);
        return drive.messages.Texts();
    }

    // True only if the file lies directly in the destination and its bytes equal those put into
    // the image. A file that is missing or cut short gives false. Files inside DOCS are not in
    // contents_ and are compared separately.
    bool Written(const std::string& name) {
        std::ifstream in(fs::path(destination) / name, std::ios::binary);
        if (!in) return false;
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
        return bytes == contents_[name];
    }

    ScannedDrive drive;
    TempDir out;
    // Initialized from out, so it must stay declared after it: members are initialized in the
    // order of their declaration.
    std::string destination = out.path().string();

  private:
    std::map<std::string, std::vector<uint8_t>> contents_;
};

TEST_F(RecoverCommandTest, FilesAreRecovered) {
    ScanVolume({{"alpha.txt", 100}, {"bravo.txt", 5000}});
    EXPECT_EQ(Recover({"alpha.txt", "bravo.txt"}),
              std::vector<std::string>{kRecovered + destination});
    EXPECT_EQ(drive.messages.messages[0].icon, MB_ICONINFORMATION);
    EXPECT_TRUE(Written("alpha.txt"));
    EXPECT_TRUE(Written("bravo.txt"));
}

// A selected directory brings its files under its own name, beside the files selected.
TEST_F(RecoverCommandTest, FilesAndDirectoriesSelected) {
    ScanVolume({{"alpha.txt", 100}});
    EXPECT_EQ(Recover({"DOCS", "alpha.txt"}), std::vector<std::string>{kRecovered + destination});
    EXPECT_TRUE(Written("alpha.txt"));
    EXPECT_EQ(ReadFileBytes(fs::path(destination) / "DOCS" / "inner.txt"), PatternBytes(300, 9));
}

TEST_F(RecoverCommandTest, SameFilesTwiceWritesNothingTheSecondTime) {
    ScanVolume({{"alpha.txt", 100}, {"bravo.txt", 100}});
    Recover({"alpha.txt", "bravo.txt"});
    // Nothing was recovered the second time, so the line naming the folder is absent. A name that
    // already exists does not bring the general "could not be recovered" line either.
    EXPECT_EQ(Recover({"alpha.txt", "bravo.txt"}), std::vector<std::string>{SameName(destination)});
    EXPECT_TRUE(Written("alpha.txt"));
    // Still two entries: the second run left no renamed copies beside the first ones.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 2);
}

TEST_F(RecoverCommandTest, AllocatedSinceTheScanDropsTheFile) {
    ScanVolume({{"alpha.txt", 100}, {"bravo.txt", 100}});
    const int bravo = Index("bravo.txt");
    // In FAT16 a free cluster has the entry 0, and 0xFFFF marks the end of a chain in use. Setting
    // it on the first cluster makes the space look taken by another file since the scan.
    Volume().fatTable[drive.Entries()[bravo].startCluster] = 0xFFFF;
    // One dropped file brings two lines, the reason and the general one, while alpha.txt still
    // earns the success line.
    EXPECT_EQ(Recover({"alpha.txt", "bravo.txt"}),
              (std::vector<std::string>{kRecovered + destination, kAllocated, kNotUndeleted}));
    EXPECT_FALSE(fs::exists(fs::path(destination) / "bravo.txt"));
}

TEST_F(RecoverCommandTest, ReadErrorDropsTheFileAndKeepsWhatWasRead) {
    // bravo.txt lies far from everything the scan read, so none of it is cached.
    ScanVolume({{"alpha.txt", 100}, {"bravo.txt", 8192, {5000, 5001, 5002, 5003}}});
    const int bravo = Index("bravo.txt");
    // The image now ends inside bravo.txt's first cluster: the rest can no longer be read.
    const uint64_t cut = uint64_t{drive.Entries()[bravo].firstSector} * 512 + 3072;
    fs::resize_file(drive.ImagePath(), cut);
    EXPECT_EQ(Recover({"alpha.txt", "bravo.txt"}),
              (std::vector<std::string>{kRecovered + destination, kNotUndeleted, kReadError}));
    // What was read before the error is kept under a name that marks it as partial, and the plain
    // name stays unused, so the piece cannot be taken for the whole file.
    EXPECT_EQ(fs::file_size(fs::path(destination) / "bravo (incomplete).txt"), 3072u);
    EXPECT_FALSE(fs::exists(fs::path(destination) / "bravo.txt"));
}

TEST_F(RecoverCommandTest, DefaultNamesAreReportedExtensionFirst) {
    ScanVolume({{"alpha.txt", 100}});
    // A name off the disk that would reach outside the destination.
    drive.Entries().SetName(drive.Entries()[Index("alpha.txt")], "a/b.c/d");
    // The entry is found under its changed name; the replacement is chosen only for the file
    // written. Both parts are replaced here, giving ZEP_0001.ZEP, and the file still counts as
    // recovered.
    EXPECT_EQ(Recover({"a/b.c/d"}), (std::vector<std::string>{kRecovered + destination,
                                                              kDefaultExtension, kDefaultName}));
    EXPECT_TRUE(fs::exists(fs::path(destination) / "ZEP_0001.ZEP"));
}

TEST_F(RecoverCommandTest, DiskFullStopsTheRunAndStillReports) {
    ScanVolume(
        {{"f1.txt", 100}, {"f2.txt", 100}, {"f3.txt", 20000}, {"f4.txt", 100}, {"f5.txt", 100}});
    std::vector<std::string> texts;
    {
        // Only f3.txt, with 20000 bytes, goes over the limit of 8192. The block keeps the limit to
        // the recovery, away from the checks below.
        FileSizeLimit limit(8192);
        texts = Recover({"f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt"});
    }
    // The save error is shown while the run is under way, so it precedes the closing line, which
    // still appears because f1.txt and f2.txt were written.
    EXPECT_EQ(texts, (std::vector<std::string>{"File could not be saved. Is the disk full?",
                                               kRecovered + destination}));
    EXPECT_TRUE(Written("f1.txt"));
    EXPECT_TRUE(Written("f2.txt"));
    // At 100 bytes, f4.txt and f5.txt would have fitted under the limit. Their absence shows that
    // the run stopped at f3.txt instead of going on to the next file.
    EXPECT_FALSE(fs::exists(fs::path(destination) / "f4.txt"));
    EXPECT_FALSE(fs::exists(fs::path(destination) / "f5.txt"));
}

TEST_F(RecoverCommandTest, UnwritableDestinationStopsAtOnce) {
    ScanVolume({{"alpha.txt", 100}, {"bravo.txt", 100}});
    destination = (out.path() / "missing").string();
    // One message for two files, and no closing line after it: the run ends at the first failure
    // to write there.
    EXPECT_EQ(Recover({"alpha.txt", "bravo.txt"}),
              std::vector<std::string>{"Cannot save to:\n" + destination +
                                       "\n\nPlease choose a valid path."});
    // The missing folder was not created either.
    EXPECT_TRUE(fs::is_empty(out.path()));
}

// Both front ends ask before they recover: a disk whose boot sector names another size than
// the scanned one has changed.
TEST_F(RecoverCommandTest, AChangedDiskIsNoticed) {
    ScanVolume({{"alpha.txt", 100}});
    EXPECT_EQ(drive.doc.Source().IsSameDisk(), 1);
    // The scanned side is changed instead of the image, as any difference between the two sizes
    // will do. RecoverIndices does not ask this question itself, so the test puts it directly.
    Volume().totalSectors += 1;
    EXPECT_EQ(drive.doc.Source().IsSameDisk(), 0);
}

TEST_F(RecoverCommandTest, InconsistentFatCopiesAreReportedOnce) {
    ScanVolume({{"alpha.txt", 100}, {"bravo.txt", 100}});
    // Set by hand, in place of an image whose FAT copies really differ. It is only a warning:
    // alpha.txt is recovered all the same.
    Volume().fatCopiesDiffer = 1;
    EXPECT_EQ(Recover({"alpha.txt"}), (std::vector<std::string>{kRecovered + destination,
                                                                "FAT copies are not consistent."}));
    EXPECT_EQ(drive.messages.messages[1].icon, MB_ICONEXCLAMATION);
    // The first recovery clears the mark, which is why the second one below shows nothing but its
    // success line.
    EXPECT_EQ(Volume().fatCopiesDiffer, 0);
    EXPECT_EQ(Recover({"bravo.txt"}), std::vector<std::string>{kRecovered + destination});
}

TEST(RecoverReportShow, AllMessagesInTheirOrder) {
    // Nothing is scanned here: the report is filled in by hand, and Show has to manage with the
    // source of a drive that holds no scan.
    ScannedDrive drive;
    RecoverReport report;
    report.recovered = report.sameNameExists = true;
    report.incomplete = report.invalidName = report.spaceAllocated = true;
    report.allUndeleted = false;
    report.readError = report.defaultExtensionUsed = report.defaultNameUsed = true;
    report.Show(drive.messages, drive.doc.Source(), "/dest");
    // With every condition set at once, the list fixes the order on which the shorter lists in the
    // tests above rely.
    EXPECT_EQ(drive.messages.Texts(),
              (std::vector<std::string>{kRecovered + "/dest", SameName("/dest"), kIncomplete,
                                        kInvalidName, kAllocated, kNotUndeleted, kReadError,
                                        kDefaultExtension, kDefaultName}));
    for (const auto& message : drive.messages.messages) EXPECT_EQ(message.icon, MB_ICONINFORMATION);
}

}  // namespace
