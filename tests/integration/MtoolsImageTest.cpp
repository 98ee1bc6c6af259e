#include "fixtures/MtoolsImage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixtures/FatImageBuilder.h"
#include "fixtures/TempDir.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

struct BuiltVolumeCase {
    const char* label;
    FatImageOptions options;
};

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
        b.AddFile("/DOCS/Report 2024.txt", PatternBytes(3 * b.ClusterSize() + 17));
        b.AddFile("/DOCS/Café Noël.txt", "café\n");
        b.AddFile("/DOCS/日本.txt", "nihon\n");
        b.AddFile("/DOCS/gone.bin", PatternBytes(2 * b.ClusterSize(), 9));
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
    const auto listed = [&](const std::string& name) {
        for (const std::string& line : deleted)
            if (line.ends_with(name)) return true;
        return false;
    };
    EXPECT_TRUE(listed("DOCS/gone.bin"));
    EXPECT_TRUE(listed("Old stuff/a.txt"));
    EXPECT_FALSE(listed("DOCS/Report 2024.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Geometries, BuilderImageCheckedByPeers,
    ::testing::Values(BuiltVolumeCase{"Fat12Floppy", {.fatType = FatType::Fat12}},
                      BuiltVolumeCase{"Fat16", {.fatType = FatType::Fat16}},
                      BuiltVolumeCase{"Fat16Sectors4096",
                                      {.fatType = FatType::Fat16, .bytesPerSector = 4096}},
                      BuiltVolumeCase{"Fat32", {.fatType = FatType::Fat32}},
                      BuiltVolumeCase{"Fat32OneFat", {.fatType = FatType::Fat32, .fatCount = 1}}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

}  // namespace
