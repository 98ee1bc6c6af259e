#include <gtest/gtest.h>

#include <string>

#include "fixtures/FatImageBuilder.h"
#include "fixtures/ImageFile.h"
#include "fixtures/VarnelRun.h"
#include "scan/FirstLetterGuess.h"
#include "scan/FoundEntryArray.h"
#include "scan/NameEvidence.h"

#include <nlohmann/json.hpp>

namespace {

struct ShapeCase {
    const char* name;
    const char* shape;
};

class NameShapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(NameShapes, KeepWhatIsNotADigit) {
    EXPECT_EQ(NameShape(GetParam().name), GetParam().shape);
}

INSTANTIATE_TEST_SUITE_P(Names, NameShapes,
                         testing::Values(ShapeCase{"?MG_0105.JPG", "MG_####.JPG"},
                                         ShapeCase{"IMG_0101.JPG", "MG_####.JPG"},
                                         ShapeCase{"img_0101.jpg", "MG_####.JPG"},
                                         ShapeCase{"?SC_0003.JPG", "SC_####.JPG"},
                                         ShapeCase{"?01CANON", "##CANON"}, ShapeCase{"?", ""},
                                         ShapeCase{"?\xC3\xA9T\xC3\xA9.TXT", ""}));

TEST(CameraFolderNames, FollowTheDcfRule) {
    for (const char* name : {"100CANON", "999_PANA", "?01CANON", "101MSDCF"})
        EXPECT_TRUE(IsCameraFolderName(name)) << name;
    for (const char* name : {"099CANON", "10CANON", "100canon", "100CAN.N", "MISC", "A00CANON"})
        EXPECT_FALSE(IsCameraFolderName(name)) << name;
}

// Records as the walk leaves them, with the evidence it noted.
struct GuessCase {
    std::vector<std::string> siblings;  // the known names of the directory
    std::string lost;                   // the record's name
    std::string expected;
};

class Guesses : public testing::TestWithParam<GuessCase> {};

TEST_P(Guesses, TakeOnlyAUniqueFreeName) {
    NameEvidence evidence;
    DirectoryNames& directory = evidence.directories[7];
    directory.parent = ROOT_REGION_KEY;
    directory.name = "PHOTOS";
    for (const std::string& name : GetParam().siblings) NoteKnownName(directory, name);
    FoundEntryArray entries;
    entries.SetSize(2);
    FoundEntry& record = entries[1];
    record.kind = KIND_FILE;
    record.level = 1;
    record.dirStartCluster = 7;
    record.firstCharFrom = 1;  // lost
    entries.SetName(record, GetParam().lost);
    GuessFirstLetters(entries, evidence);
    EXPECT_EQ(std::string(entries[1].name), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Directories, Guesses,
    testing::Values(GuessCase{{"IMG_0101.JPG", "IMG_0103.JPG"}, "?MG_0102.JPG", "IMG_0102.JPG"},
                    // Two letters fit: none is taken.
                    GuessCase{{"AMG_0001.JPG", "BMG_0002.JPG"}, "?MG_0003.JPG", "?MG_0003.JPG"},
                    // The guess would give a name the directory holds.
                    GuessCase{{"IMG_0101.JPG", "IMG_0102.JPG"}, "?MG_0102.JPG", "?MG_0102.JPG"},
                    // Another length, or other letters where this has none: no sibling.
                    GuessCase{{"IMG_10101.JPG", "IMX_0101.JPG"}, "?MG_0102.JPG", "?MG_0102.JPG"},
                    // A digit where the sibling has a letter.
                    GuessCase{{"IMGA0101.JPG"}, "?MG_0102.JPG", "?MG_0102.JPG"}));

// The first letters today's rules give are told apart from the guessed ones.
TEST(FirstCharFrom, LongNameAndChecksum) {
    FatImageBuilder b(FatType::Fat12);
    b.AddFile("/Report 2024.txt", PatternBytes(3000, 7));
    b.DeleteFile("/Report 2024.txt");
    ImageFile image(b);
    for (const auto& [option, expected] :
         {std::pair<std::string, std::string>{"--codepage=CP437", "long name"},
          {"--short-names", "checksum"}}) {
        const VarnelRun run = RunVarnelWith({"list", "-f", "json", option, image.Path()});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(nlohmann::json::parse(run.out)[0]["firstCharFrom"], expected) << option;
    }
}

}  // namespace
