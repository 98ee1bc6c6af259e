#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolProcess.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDepth = 150;

// How many directories the run opened by name (a component or ".."), as strace saw them:
// opening each directory from its parent's descriptor costs a few per directory, while
// walking every path from the destination again costs the depth for each.
size_t DirectoryOpens(const std::string& trace) {
    std::ifstream in(trace);
    size_t opens = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.find("O_DIRECTORY") == std::string::npos) continue;
        if (line.find("openat(") == std::string::npos) continue;
        if (line.find(", \"D\"") != std::string::npos || line.find(", \"..\"") != std::string::npos)
            ++opens;
    }
    return opens;
}

// A recovery into a deep tree opens each directory from its parent's descriptor: 150 nested
// directories, each with a deleted file, cost O(depth) directory opens, not O(depth squared)
// (11,475 before, for making them and again for dating them).
TEST(DeepTree, RecoveryOpensEachDirectoryFromItsParent) {
    if (RunTool({"strace", "-V"}).exitCode != 0) GTEST_SKIP() << "needs strace";
    TempDir dir;
    FatImageBuilder builder(FatType::Fat16);
    std::string path;
    for (int level = 0; level < kDepth; ++level) {
        path += "/D";
        builder.AddDirectory(path);
        builder.AddFile(path + "/F.TXT", PatternBytes(100, static_cast<uint8_t>(level)));
        builder.DeleteFile(path + "/F.TXT");
    }
    builder.WriteTo(dir / "card.img");
    const std::string trace = dir / "trace";
    // The sanitizers' leak check does not work under ptrace.
    const ToolResult run = RunTool({"env", "LSAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq",
                                    "-e", "trace=openat", "-o", trace, VARNEL_CLI_PATH, "recover",
                                    "--all", dir / "card.img", "--to", dir / "out"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    fs::path deepest = dir.path() / "out";
    for (int level = 0; level < kDepth; ++level) deepest /= "D";
    ASSERT_TRUE(fs::is_directory(deepest)) << run.err;
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(deepest)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
    EXPECT_LT(DirectoryOpens(trace), size_t{4} * kDepth) << "directory opens";
}

}  // namespace
