#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "fixtures/TempDir.h"
#include "fixtures/VarnelRun.h"
#include "recover/OutputFile.h"
#include "recover/RecoverRunReport.h"

namespace fs = std::filesystem;

// What a run leaves in the folders it writes to besides the files: nothing half made.

namespace {

size_t EntriesIn(const fs::path& dir) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++n;
    return n;
}

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The PID of a process that has ended: a run killed midway.
pid_t EndedProcess() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

std::string Part(pid_t pid, int n) {
    return ".varnel-" + std::to_string(pid) + "-" + std::to_string(n) + ".part";
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RunHygiene, AReportThatCannotBeWrittenLeavesNoFile) {
    TempDir dir;
    const std::string path = dir / "report.json";
    std::string error;
    // A full disk shows as a write that fails midway.
    const auto failing = [](std::ostream& out) {
        out << "{\"files\": [";
        out.setstate(std::ios::badbit);
    };
    EXPECT_FALSE(WriteReportFile(path, failing, error));
    EXPECT_NE(error.find("report.json"), std::string::npos) << error;
    EXPECT_EQ(EntriesIn(dir.path()), 0u);
}

TEST(RunHygiene, AnOlderReportStaysUntilTheNewOneIsWhole) {
    TempDir dir;
    const std::string path = dir / "report.json";
    std::ofstream(path) << "older";
    std::string error;
    EXPECT_FALSE(WriteReportFile(
        path, [](std::ostream& out) { out.setstate(std::ios::failbit); }, error));
    EXPECT_EQ(Contents(path), "older");
    EXPECT_TRUE(WriteReportFile(
        path, [](std::ostream& out) { out << "newer"; }, error))
        << error;
    EXPECT_EQ(Contents(path), "newer");
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(RunHygiene, AReportInAMissingFolderIsRefusedWithItsPath) {
    TempDir dir;
    std::string error;
    EXPECT_FALSE(WriteReportFile(
        dir / "missing/report.json", [](std::ostream& out) { out << "x"; }, error));
    EXPECT_NE(error.find("missing/report.json"), std::string::npos) << error;
}

// A killed run's unfinished files: those with bytes are kept visible, the empty ones go; the
// files of runs still going (this one, init) and names of another shape stay as they are.
TEST(RunHygiene, AKilledRunsUnfinishedFilesAreKeptVisibleOrRemoved) {
    TempDir dir;
    const pid_t ended = EndedProcess();
    const std::string stem = std::to_string(ended);
    WriteText(dir.path() / Part(ended, 3), "half a photo");
    WriteText(dir.path() / Part(ended, 4), "");
    WriteText(dir.path() / Part(getpid(), 1), "this run's own");
    WriteText(dir.path() / Part(1, 1), "a run still going");
    WriteText(dir.path() / (".varnel-" + stem + "-x.part"), "other");
    WriteText(dir.path() / ("varnel-" + stem + "-3 (incomplete).part"), "older");
    const int fd = OpenDestinationDirectory(dir.path());
    const std::vector<std::string> kept = KeepLeftoverParts(fd);
    close(fd);
    // The visible name is taken already: the leftover stays hidden rather than replace it.
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(Names(dir.path()),
              (std::set<std::string>{Part(ended, 3), Part(getpid(), 1), Part(1, 1),
                                     ".varnel-" + stem + "-x.part",
                                     "varnel-" + stem + "-3 (incomplete).part"}));
    fs::remove(dir.path() / ("varnel-" + stem + "-3 (incomplete).part"));
    const int again = OpenDestinationDirectory(dir.path());
    EXPECT_EQ(KeepLeftoverParts(again),
              std::vector<std::string>{"varnel-" + stem + "-3 (incomplete).part"});
    close(again);
    EXPECT_EQ(Contents(dir / ("varnel-" + stem + "-3 (incomplete).part")), "half a photo");
}

// The next recovery into the folder does it, and says so (the deleted name has lost its
// first letter).
TEST(RunHygiene, TheNextRunIntoTheFolderKeepsAKilledRunsFiles) {
    TempDir dir;
    FatImageBuilder builder(FatType::Fat16);
    builder.AddFile("/GONE.TXT", PatternBytes(3000, 5));
    builder.DeleteFile("/GONE.TXT");
    builder.WriteTo(dir / "card.img");
    fs::create_directory(dir.path() / "out");
    const pid_t ended = EndedProcess();
    WriteText(dir.path() / "out" / Part(ended, 1), "half a file");
    const VarnelRun run =
        RunVarnelWith({"recover", "--all", dir / "card.img", "--to", dir / "out"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string kept = "varnel-" + std::to_string(ended) + "-1 (incomplete).part";
    EXPECT_EQ(Names(dir.path() / "out"), (std::set<std::string>{"_ONE.TXT", kept}));
    EXPECT_NE(run.err.find("stopped midway"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(kept), std::string::npos) << run.err;
}

}  // namespace
