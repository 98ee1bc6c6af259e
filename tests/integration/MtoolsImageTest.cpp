/*
 * Checks FAT volumes against peer tools, so that other tests can rely on both the volumes and the
 * helpers that run the tools. One parameterised fixture builds an image with FatImageBuilder and
 * has fsck, mtools and The Sleuth Kit judge it. The other formats a volume through MtoolsImage,
 * fills and deletes with the helpers, and reads the result back through them. The closing tests
 * pin down how RunTool passes arguments, environment and failures. Each test gets a fresh fixture
 * object and so works on an image in its own directory.
 */
#include "fixtures/MtoolsImage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures/FatImageBuilder.h"
#include "fixtures/TempDir.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

struct BuiltVolumeCase {
    // Serves both as the printed parameter and as the test name suffix, so it must be unique
    // within the suite and hold only letters, digits or underscores.
    const char* label;
    FatImageOptions options;
};

// GoogleTest finds this overload by argument-dependent lookup; without it a failing case would be
// shown as a raw byte dump of the struct.
void PrintTo(const BuiltVolumeCase& c, std::ostream* os) {
    *os << c.label;
}

class BuilderImageCheckedByPeers : public ::testing::TestWithParam<BuiltVolumeCase> {
  protected:
    // A small tree with long, non-ASCII and plain names, one deleted file and one deleted tree.
    MtoolsImage BuildAndWrite() {
        FatImageBuilder b(GetParam().options);
        b.AddFile("/README.TXT", "plain 8.3 name\n");
        b.AddDirectory("/DOCS");
        // Three full clusters and 17 bytes more, so the chain has four clusters and the last is
        // only partly used.
        b.AddFile("/DOCS/Report 2024.txt", PatternBytes(3 * b.ClusterSize() + 17));
        b.AddFile("/DOCS/Café Noël.txt", "café\n");
        b.AddFile("/DOCS/日本.txt", "nihon\n");
        b.AddFile("/DOCS/gone.bin", PatternBytes(2 * b.ClusterSize(), 9));
        // Entries are still added after this deletion, but in the root and in another directory;
        // the tests look for gone.bin by name and never compare its content.
        b.DeleteFile("/DOCS/gone.bin");
        b.AddDirectory("/Old stuff");
        b.AddFile("/Old stuff/a.txt", "a");
        b.DeleteTree("/Old stuff");
        b.WriteTo(dir_ / "built.img");
        return MtoolsImage(dir_ / "built.img");
    }

    TempDir dir_;
};

TEST_P(BuilderImageCheckedByPeers, FsckFindsNothingToRepair) {
    const ToolResult fsck = BuildAndWrite().FsckFat();
    EXPECT_EQ(fsck.exitCode, 0) << fsck.out << fsck.err;
    // Nothing but the version line and the summary: not even a remark.
    EXPECT_EQ(SplitLines(fsck.out + fsck.err).size(), 2u) << fsck.out << fsck.err;
}

TEST_P(BuilderImageCheckedByPeers, MtoolsReadsNamesAndData) {
    const MtoolsImage image = BuildAndWrite();
    const std::string listing = image.Mdir("/");
    EXPECT_THAT(listing, HasSubstr("Report 2024.txt"));
    EXPECT_THAT(listing, HasSubstr("Café Noël.txt"));
    EXPECT_THAT(listing, HasSubstr("日本.txt"));
    EXPECT_THAT(listing, Not(HasSubstr("gone.bin")));
    EXPECT_EQ(image.Mtype("/DOCS/Café Noël.txt"), "café\n");
    EXPECT_EQ(image.Mtype("/README.TXT"), "plain 8.3 name\n");
}

TEST_P(BuilderImageCheckedByPeers, SleuthKitListsTheDeletedEntries) {
    const std::vector<std::string> deleted = BuildAndWrite().Fls();
    // Matches the end of the line, since fls puts the type and the metadata address before the
    // path.
    const auto listed = [&](const std::string& name) {
        for (const std::string& line : deleted)
            if (line.ends_with(name)) return true;
        return false;
    };
    EXPECT_TRUE(listed("DOCS/gone.bin"));
    EXPECT_TRUE(listed("Old stuff/a.txt"));
    // A live file must be absent, which shows that the list holds deleted entries and not the
    // whole tree.
    EXPECT_FALSE(listed("DOCS/Report 2024.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Geometries, BuilderImageCheckedByPeers,
    ::testing::Values(
        BuiltVolumeCase{"Fat12Floppy", {.fatType = FatType::Fat12}},
        BuiltVolumeCase{"Fat12Sectors4096", {.fatType = FatType::Fat12, .bytesPerSector = 4096}},
        BuiltVolumeCase{"Fat16", {.fatType = FatType::Fat16}},
        BuiltVolumeCase{"Fat16OneFatClusters8",
                        {.fatType = FatType::Fat16, .sectorsPerCluster = 8, .fatCount = 1}},
        BuiltVolumeCase{"Fat16Sectors4096", {.fatType = FatType::Fat16, .bytesPerSector = 4096}},
        BuiltVolumeCase{"Fat32", {.fatType = FatType::Fat32}},
        BuiltVolumeCase{"Fat32OneFat", {.fatType = FatType::Fat32, .fatCount = 1}}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

// ---- The peer-tool helpers on volumes that mkfs.fat made -----------------------------------

struct MkfsCase {
    const char* label;
    FatType type;
    unsigned sizeMiB;
    std::vector<std::string> mkfsArgs;
};

void PrintTo(const MkfsCase& c, std::ostream* os) {
    *os << c.label;
}

class PeerToolHelpers : public ::testing::TestWithParam<MkfsCase> {
  protected:
    MtoolsImage Make() {
        return MtoolsImage::MakeFatImage(dir_ / "mkfs.img", GetParam().type, GetParam().sizeMiB,
                                         GetParam().mkfsArgs);
    }

    TempDir dir_;
};

// The metadata address that fls gives a path ("r/r * 6:\tDOCS/a.txt" -> 6), or 0.
uint64_t InodeOf(const std::vector<std::string>& flsLines, const std::string& path) {
    // For "r/r * 6:\tDOCS/a.txt" the tab is at 8, the colon at 7 and the number starts at 6,
    // giving 6. Searching backwards from the tab keeps colons in the path out of it. With
    // "6(realloc):" stoull stops at the bracket and still gives 6.
    for (const std::string& line : flsLines) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || line.substr(tab + 1) != path) continue;
        const size_t colon = line.rfind(':', tab);
        const size_t start = line.find_last_of(" ", colon) + 1;
        return std::stoull(line.substr(start, colon - start));
    }
    // Callers must check for 0 before they hand the result to icat.
    return 0;
}

TEST_P(PeerToolHelpers, CopiedFilesReadBackWithTheirNames) {
    const MtoolsImage image = Make();
    image.Mmd("/Mes documents");
    const std::vector<uint8_t> data = PatternBytes(10000);
    image.McopyBytes(data, "/Mes documents/Café Noël.txt");
    image.McopyBytes(Bytes("nihon"), "/日本.txt");
    const std::string listing = image.Mdir();
    EXPECT_THAT(listing, HasSubstr("Mes documents"));
    EXPECT_THAT(listing, HasSubstr("Café Noël.txt"));
    EXPECT_THAT(listing, HasSubstr("日本.txt"));
    EXPECT_TRUE(image.Mtype("/Mes documents/Café Noël.txt") ==
                std::string(data.begin(), data.end()));
    EXPECT_EQ(image.FsckFat().exitCode, 0);
    // The expected text comes from the enumerator's numeric value, so FatType must keep 12, 16 and
    // 32 as its values.
    EXPECT_THAT(image.Fsstat(),
                HasSubstr("FAT" + std::to_string(static_cast<int>(GetParam().type))));
}

TEST_P(PeerToolHelpers, DeletedFilesShowInFlsAndIcatRecoversThem) {
    const MtoolsImage image = Make();
    const std::vector<uint8_t> data = PatternBytes(5000, 3);
    image.Mmd("/Old stuff");
    image.McopyBytes(data, "/Old stuff/Notes 2024.txt");
    image.McopyBytes(data, "/Report 2024.txt");
    image.Mdel("/Report 2024.txt");
    // Nothing is written after the deletions, so the freed clusters still hold the data that icat
    // reads below.
    image.Mdeltree("/Old stuff");

    const std::vector<std::string> deleted = image.Fls();
    const uint64_t report = InodeOf(deleted, "Report 2024.txt");
    ASSERT_NE(report, 0u) << ::testing::PrintToString(deleted);
    EXPECT_NE(InodeOf(deleted, "Old stuff/Notes 2024.txt"), 0u)
        << ::testing::PrintToString(deleted);
    // Both listings must give the deleted file the same address.
    EXPECT_EQ(InodeOf(image.FlsAll(), "Report 2024.txt"), report);
    EXPECT_TRUE(image.Icat(report) == std::string(data.begin(), data.end()));
    EXPECT_THAT(image.Mdir(), Not(HasSubstr("Report 2024.txt")));
}

// With "-S 4096 -s 1" a cluster is 4096 bytes, so 32 MiB gives at most 8192 clusters, inside the
// FAT16 range of 4085 to 65524.
INSTANTIATE_TEST_SUITE_P(
    Volumes, PeerToolHelpers,
    ::testing::Values(MkfsCase{"Fat12", FatType::Fat12, 2, {}},
                      MkfsCase{"Fat16", FatType::Fat16, 16, {}},
                      MkfsCase{"Fat16Sectors4096", FatType::Fat16, 32, {"-S", "4096", "-s", "1"}},
                      MkfsCase{"Fat32", FatType::Fat32, 40, {}}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

TEST(RunTool, NamesReachTheToolAsOneArgumentWithoutAShell) {
    TempDir dir;
    const MtoolsImage image = MtoolsImage::MakeFatImage(dir / "shell.img", FatType::Fat12, 2);
    // A shell would run the substitution and the backquoted command and split at the semicolon;
    // passed as one argument, the name arrives unchanged.
    const std::string name = "$(touch pwned) `id`;.txt";
    image.McopyBytes(Bytes("x"), "/" + name);
    EXPECT_THAT(image.Mdir(), HasSubstr(name));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(RunTool, ReportsExitCodeAndStderr) {
    const ToolResult missing = RunTool({"mdir", "-i", "/nonexistent/varnel.img", "::/"});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_FALSE(missing.err.empty());
    const ToolResult absent = RunTool({"varnel-no-such-program"});
    // No program can exit with -1, so this value tells a tool that never started from one that ran
    // and failed, like mdir above.
    EXPECT_EQ(absent.exitCode, -1);
    EXPECT_THAT(absent.err, HasSubstr("cannot start"));
}

TEST(RunTool, ChildSeesSkipCheckAndUtf8Locale) {
    // The tool env prints the environment it was given; the newline in each expected text makes
    // the value match to its end.
    const ToolResult env = RunTool({"env"});
    EXPECT_THAT(env.out, HasSubstr("MTOOLS_SKIP_CHECK=1\n"));
    EXPECT_THAT(env.out, HasSubstr("LC_ALL=C.UTF-8\n"));
}

}  // namespace
