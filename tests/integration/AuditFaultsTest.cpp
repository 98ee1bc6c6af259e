#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/CliSession.h"
#include "cli/ListCommand.h"
#include "fixtures/FatImageBuilder.h"
#include "fixtures/ImageFile.h"
#include "fixtures/RecordingSeams.h"
#include "fixtures/TempDir.h"
#include "fixtures/VarnelRun.h"
#include "seams/MessageTexts.h"

namespace fs = std::filesystem;

// The faults a fault audit found in recovery runs and listing, one case each: every case
// failed before its mend. (The free-cluster count of info is tested on a volume that counts
// its questions, in InfoFreeClustersTest.)

namespace {

// An image file with one deleted file of `size` bytes in the root, named `name`.
std::string OneDeletedFile(const TempDir& dir, const std::string& name, size_t size,
                           FatType type = FatType::Fat16, const EntryOptions& options = {}) {
    FatImageBuilder builder(type);
    builder.AddFile("/" + name, PatternBytes(size, 5), options);
    builder.DeleteFile("/" + name);
    const std::string path = dir / "volume.img";
    builder.WriteTo(path);
    return path;
}

// Cuts the image at `bytes`.
void Truncate(const std::string& image, uintmax_t bytes) {
    fs::resize_file(image, bytes);
}

// A stream whose every write fails, as standard output on a full disk does.
class FailingBuffer : public std::streambuf {
  protected:
    int overflow(int) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// The complete scan's window appears mid-scan: the source is cut short right then.
class TruncatingDialogs : public ScanDialogRecorder {
  public:
    explicit TruncatingDialogs(std::string image) : image_(std::move(image)) {}
    std::unique_ptr<ProgressWindow> CreateSearchProgress() override {
        Truncate(image_, fs::file_size(image_) / 2);
        return ScanDialogRecorder::CreateSearchProgress();
    }

  private:
    std::string image_;
};

struct FaultCase {
    const char* label;
    // Builds what the case needs in `dir` and runs the command line on it.
    std::function<VarnelRun(const TempDir& dir)> run;
    int status;
    std::vector<std::string> inOut;          // texts stdout must hold
    std::vector<std::string> inErr;          // texts stderr must hold
    std::vector<std::string> notInOut = {};  // texts stdout must not hold
    // Further checks on what the run left in `dir`.
    std::function<void(const TempDir& dir)> check = {};
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.label;
}

class AuditFault : public testing::TestWithParam<FaultCase> {};

TEST_P(AuditFault, IsMended) {
    const FaultCase& c = GetParam();
    TempDir dir;
    const VarnelRun run = c.run(dir);
    EXPECT_EQ(run.status, c.status) << run.err;
    for (const std::string& text : c.inOut)
        EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    for (const std::string& text : c.inErr)
        EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
    for (const std::string& text : c.notInOut)
        EXPECT_EQ(run.out.find(text), std::string::npos) << text;
    if (c.check) c.check(dir);
}

VarnelRun RecoverAll(const std::string& image, const TempDir& dir,
                     std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"recover", image, "--all", "--to", dir / "out"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunVarnelWith(args);
}

// A name of 90 three-byte characters: more bytes than a Linux file name may hold.
std::string OverlongName() {
    std::string name;
    for (int i = 0; i < 90; ++i) name += "\u20ac";
    return name + ".txt";
}

const FaultCase kCases[] = {
    {"ReadErrorLeavesNoShortFileUnderTheRealName",
     [](const TempDir& dir) {
         const std::string image = OneDeletedFile(dir, "BRAVO.BIN", 64 * 1024);
         // The image now ends 3 KiB into the file: the rest cannot be read.
         FatImageBuilder probe(FatType::Fat16);
         const uintmax_t dataStart = probe.ClusterOffset(2);
         Truncate(image, dataStart + 3072);
         return RecoverAll(image, dir);
     },
     1,
     {},
     {"0 recovered, 1 incomplete", "Some sectors could not be read"},
     {},
     [](const TempDir& dir) {
         EXPECT_FALSE(fs::exists(dir / "out/_RAVO.BIN"));
         EXPECT_EQ(fs::file_size(dir / "out/_RAVO (incomplete).BIN"), 3072u);
     }},
    {"RecoveredFilesKeepTheirEntrysDate",
     [](const TempDir& dir) {
         EntryOptions options;
         options.modified = {2019, 7, 14, 13, 45, 58};
         return RecoverAll(OneDeletedFile(dir, "PHOTO.JPG", 5000, FatType::Fat16, options), dir);
     },
     0,
     {},
     {},
     {},
     [](const TempDir& dir) {
         struct stat st {};
         ASSERT_EQ(stat((dir / "out/_HOTO.JPG").c_str(), &st), 0);
         std::tm local{};
         localtime_r(&st.st_mtim.tv_sec, &local);
         EXPECT_EQ(local.tm_year + 1900, 2019);
         EXPECT_EQ(local.tm_mon + 1, 7);
         EXPECT_EQ(local.tm_mday, 14);
         EXPECT_EQ(local.tm_hour, 13);
         EXPECT_EQ(local.tm_min, 45);
         EXPECT_EQ(local.tm_sec, 58);
     }},
    {"RecoverWithoutVerboseCountsWhatItDid",
     [](const TempDir& dir) { return RecoverAll(OneDeletedFile(dir, "A.TXT", 100), dir); },
     0,
     {},
     {"varnel: 1 recovered, 0 incomplete, 0 skipped (already there), 0 not recovered; 100 bytes "
      "written"}},
    {"VerboseNamesTheFileWritten",
     [](const TempDir& dir) {
         return RecoverAll(OneDeletedFile(dir, OverlongName(), 100), dir, {"--verbose"});
     },
     0,
     {"-> ZEP_0001.txt: recovered (default name ZEP_nnnn)"},
     {}},
    {"CsvEscapesControlBytes",
     [](const TempDir& dir) {
         return RunVarnelWith(
             {"list", OneDeletedFile(dir, "\x1b]0;owned\x07.txt", 100), "--format", "csv"});
     },
     0,
     {"\\x1B]0;owned\\x07.txt"},
     {},
     {"\x1b", "\x07"}},
    {"UnreadableFat32VolumeIsADriveFailure",
     [](const TempDir& dir) {
         const std::string image = OneDeletedFile(dir, "A.TXT", 100, FatType::Fat32);
         Truncate(image, 16 * 512);  // the boot sector stays, FAT and data are gone
         return RunVarnelWith({"list", image});
     },
     EXIT_SOURCE_UNUSABLE,  // the drive-failure path
     {},
     {"top folder of this drive cannot be read"},
     {}},
    {"UnreadableRootIsADriveFailure",
     [](const TempDir& dir) {
         const std::string image = OneDeletedFile(dir, "A.TXT", 100);
         FatImageBuilder probe(FatType::Fat16);
         Truncate(image, probe.SectorOffset(probe.Geometry().rootDirStart));
         return RunVarnelWith({"list", image});
     },
     EXIT_SOURCE_UNUSABLE,  // the drive-failure path
     {},
     {"top folder of this drive cannot be read"},
     {}},
    {"AWalkCutAtItsDepthLimitSaysSo",
     [](const TempDir& dir) {
         FatImageBuilder builder(FatType::Fat16);
         std::string path;
         for (int level = 0; level < 2050; ++level) {
             path += "/D";
             builder.AddDirectory(path);
         }
         builder.AddFile(path + "/DEEP.TXT", std::string("deep\n"));
         builder.DeleteFile(path + "/DEEP.TXT");
         builder.WriteTo(dir / "volume.img");
         return RunVarnelWith({"list", dir / "volume.img"});
     },
     0,
     {},
     {"more than 2048 levels deep"},
     {}},
    {"ASourceCutShortDuringTheCompleteScanHasChanged",
     [](const TempDir& dir) {
         const std::string image = OneDeletedFile(dir, "A.TXT", 100);
         std::ostringstream out;
         std::ostringstream err;
         CliSession session(out, err, TerminalInfo{});
         TruncatingDialogs dialogs(image);
         session.doc.SetScanDialogs(&dialogs);
         ListOptions options;
         options.source = image;
         options.scan.completeScan = true;
         const int status = RunList(options, session);
         return VarnelRun{status, out.str(), err.str()};
     },
     EXIT_SOURCE_UNUSABLE,  // the drive-failure path
     {},
     {TEXT_DISK_CHANGED},
     {}},
    {"AWriteErrorOnStandardOutputFailsTheCommand",
     [](const TempDir& dir) {
         const std::string image = OneDeletedFile(dir, "A.TXT", 100);
         FailingBuffer failing;
         std::ostream out(&failing);
         std::ostringstream err;
         const char* argv[] = {"varnel", "list", image.c_str()};
         const int status = RunVarnel(3, argv, out, err);
         return VarnelRun{status, "", err.str()};
     },
     1,
     {},
     {"varnel: write error on standard output"},
     {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, AuditFault, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FaultCase>& test) {
                             return std::string(test.param.label);
                         });

}  // namespace
