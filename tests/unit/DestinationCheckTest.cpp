/*
 * Exercises AcceptDestination, which turns the text typed as a recovery destination into an
 * accepted path or a refusal with a message. The fixture's Accept runs one attempt and leaves the
 * messages in `shown` and the path in `accepted` for the tests to compare. Tests about the scanned
 * drive call BindScannedDrive first, because the source to refuse comes from the document. Missing
 * directories are really created on disk, so the tests work below a temporary directory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/Document.h"
#include "fixtures/RecordingSeams.h"
#include "fixtures/TempDir.h"
#include "recover/DestinationCheck.h"

namespace fs = std::filesystem;

namespace {

const std::string kSelectAPath = "Please select a path.";
const std::string kScannedDrive = "You cannot save the files to the drive where they were located.";
const std::string kInvalidPath = "Invalid Path.";
// Only the start of the message: the path of the directory that failed follows the line break.
const std::string kCannotCreate = "Could not create directory\n";

class DestinationCheckTest : public testing::Test {
  protected:
    // Whether the dialog may close; `shown` holds what it said, `accepted` the destination.
    bool Accept(const std::string& typed) {
        // A test may call Accept several times; without this, `shown` would still hold the
        // messages of earlier attempts.
        messages.messages.clear();
        accepted = AcceptDestination(typed, doc.ScannedSource(), messages);
        shown = messages.Texts();
        for (const auto& message : messages.messages) EXPECT_EQ(message.icon, MB_ICONEXCLAMATION);
        return accepted.has_value();
    }

    void BindScannedDrive(const std::string& source, bool blockDevice) {
        // The table is indexed by the letter counted from 'A', so drive C is entry 2.
        DriveBinding& binding = doc.driveTable.drives['C' - 'A'];
        binding.letter = 'C';
        binding.sourcePath = source;
        binding.blockDevice = blockDevice;
        doc.driveLetter = 'C';
    }

    std::string Path(const std::string& relative) const { return dir / relative; }

    MessageRecorder messages;
    // Must stay below `messages`: members are initialised in declaration order, and the document
    // is constructed with that recorder.
    Document doc{messages, PlatformInfo{}};
    TempDir dir;
    std::vector<std::string> shown;
    std::optional<std::string> accepted;
};

TEST_F(DestinationCheckTest, ExistingDirectoryWithOrWithoutSeparator) {
    EXPECT_TRUE(Accept(dir.path().string()));
    EXPECT_TRUE(Accept(dir.path().string() + "/"));
    // The separator stays as typed. An empty optional never equals a string, so this also fails if
    // nothing was accepted.
    EXPECT_EQ(accepted, dir.path().string() + "/");
    EXPECT_TRUE(shown.empty());
}

TEST_F(DestinationCheckTest, RootIsTheBareDrive) {
    EXPECT_TRUE(Accept("/"));
    EXPECT_TRUE(shown.empty());
}

// One refused input and the single message it must give. The label becomes part of the test's
// name, so it has to be unique and free of spaces and punctuation.
struct RefusedCase {
    const char* label;
    std::string typed;  // "@" stands for the test's directory
    std::string message;
};

class DestinationRefused : public DestinationCheckTest,
                           public testing::WithParamInterface<RefusedCase> {};

TEST_P(DestinationRefused, StaysInTheDialog) {
    std::string typed = GetParam().typed;
    // Replaced here because the directory does not exist yet when the parameters are built. "@//"
    // becomes the directory followed by two separators.
    if (typed.rfind("@", 0) == 0) typed = dir.path().string() + typed.substr(1);
    std::ofstream(Path("file.txt")) << "x";

    EXPECT_FALSE(Accept(typed));
    EXPECT_EQ(shown, std::vector<std::string>{GetParam().message});
    EXPECT_EQ(accepted, std::nullopt);
}

// The 420-character name is answered as an invalid path, whereas the 300-character one in
// FailedCreationNamesTheDirectoryAndKeepsTheOthers gets as far as the creation message.
INSTANTIATE_TEST_SUITE_P(
    Cases, DestinationRefused,
    testing::Values(RefusedCase{"Empty", "", kSelectAPath},
                    RefusedCase{"Relative", "keep/old", kSelectAPath},
                    RefusedCase{"DriveLetterForm", "D:\\KEEP", kSelectAPath},
                    RefusedCase{"TwoSeparators", "@//", kInvalidPath},
                    RefusedCase{"RootTwice", "//", kInvalidPath},
                    RefusedCase{"ExistingFile", "@/file.txt", kInvalidPath},
                    RefusedCase{"ExistingFileWithSeparator", "@/file.txt/", kInvalidPath},
                    RefusedCase{"LongerThanTheField", "@/" + std::string(420, 'n'), kInvalidPath}),
    [](const testing::TestParamInfo<RefusedCase>& tested) { return tested.param.label; });

TEST_F(DestinationCheckTest, MissingDirectoriesAreCreatedOneByOne) {
    // Only the first level exists beforehand, so OLD and NEW both have to be made.
    fs::create_directory(Path("KEEP"));
    const std::string typed = Path("KEEP/OLD/NEW");
    EXPECT_TRUE(Accept(typed));
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(fs::is_directory(Path("KEEP/OLD/NEW")));
    EXPECT_EQ(accepted, typed);
}

TEST_F(DestinationCheckTest, FailedCreationNamesTheDirectoryAndKeepsTheOthers) {
    const std::string tooLong(300, 'L');  // longer than a file name may be
    // NEW can be made, the long name cannot, and DEEPER is never reached. The message names the
    // level that failed, and NEW is not removed again.
    EXPECT_FALSE(Accept(Path("NEW/" + tooLong + "/DEEPER")));
    EXPECT_EQ(shown, std::vector<std::string>{kCannotCreate + Path("NEW/" + tooLong)});
    EXPECT_TRUE(fs::is_directory(Path("NEW")));
}

TEST_F(DestinationCheckTest, InsideAFileCannotBeCreated) {
    std::ofstream(Path("file.txt")) << "x";
    EXPECT_FALSE(Accept(Path("file.txt/sub")));
    // The path reported is the one that could not be made, not the file standing in its way.
    EXPECT_EQ(shown, std::vector<std::string>{kCannotCreate + Path("file.txt/sub")});
}

TEST_F(DestinationCheckTest, HomeDirectoryShorthand) {
    const char* saved = std::getenv("HOME");
    // Copied because setenv may invalidate the pointer getenv returned.
    const std::string previous = saved != nullptr ? saved : "";
    setenv("HOME", dir.path().c_str(), 1);
    const bool closes = Accept("~/Recovered");
    // Put back before the checks, since later tests share the process. A HOME that was unset is
    // removed again, not left as an empty string.
    if (saved != nullptr)
        setenv("HOME", previous.c_str(), 1);
    else
        unsetenv("HOME");

    EXPECT_TRUE(closes);
    EXPECT_TRUE(fs::is_directory(Path("Recovered")));
    EXPECT_EQ(accepted, Path("Recovered"));  // what the recovery will use
}

TEST_F(DestinationCheckTest, TheScannedImageIsRefused) {
    const std::string image = Path("volume.img");
    std::ofstream(image) << "image";
    BindScannedDrive(image, false);
    // An ordinary file typed like this gives "Invalid Path." or a creation failure; for the
    // scanned image, the drive message has to win in all three forms.
    for (const std::string& typed : {image, image + "/", image + "/sub/dir"}) {
        EXPECT_FALSE(Accept(typed)) << typed;
        EXPECT_EQ(shown, std::vector<std::string>{kScannedDrive}) << typed;
    }
    EXPECT_TRUE(Accept(Path("beside")));  // the image's own file system is another drive
}

TEST_F(DestinationCheckTest, TheScannedDriveIsRefusedWhicheverCaseItsLetterHas) {
    const std::string image = Path("volume.img");
    std::ofstream(image) << "image";
    BindScannedDrive(image, false);
    // The binding stays filed under 'C'; only the document's letter changes case.
    doc.driveLetter = 'c';
    EXPECT_FALSE(Accept(image));
    EXPECT_EQ(shown, std::vector<std::string>{kScannedDrive});
}

// The block device that holds the test's directory, when the system shows one.
std::string BlockDeviceOf(const fs::path& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return "";
    std::ifstream uevent("/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" +
                         std::to_string(minor(st.st_dev)) + "/uevent");
    for (std::string line; std::getline(uevent, line);) {
        // The value is relative to /dev and the key with its "=" is 8 characters long, so
        // "DEVNAME=sda1" gives /dev/sda1.
        if (line.rfind("DEVNAME=", 0) == 0) {
            std::string node = "/dev/" + line.substr(8);
            struct stat device {};
            // st_rdev is the device a node stands for, st_dev the one a file lies on. Comparing
            // them rejects a node that has the right name but belongs to another device.
            if (stat(node.c_str(), &device) == 0 && S_ISBLK(device.st_mode) &&
                device.st_rdev == st.st_dev)
                return node;
        }
    }
    return "";
}

TEST_F(DestinationCheckTest, TheScannedBlockDeviceIsRefused) {
    const std::string device = BlockDeviceOf(dir.path());
    // On tmpfs, for example, no block device stands behind the directory, so there is nothing to
    // bind.
    if (device.empty()) GTEST_SKIP() << "the test directory lies on no visible block device";
    BindScannedDrive(device, true);
    EXPECT_FALSE(Accept(Path("NEW")));
    EXPECT_EQ(shown, std::vector<std::string>{kScannedDrive});
    // The refusal has to come before any directory is made, or the scanned drive would be written
    // to.
    EXPECT_FALSE(fs::exists(Path("NEW")));
}

}  // namespace
