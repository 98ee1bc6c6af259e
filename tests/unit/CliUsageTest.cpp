/*
 * Runs the program with right and wrong arguments and checks its exit status, stdout and stderr.
 * The parameter tables hold argument lists in which IMG stands for an image; UsageImage builds
 * that image anew for the test, and With puts in its path just before the run. Help, version and
 * well-placed options must end with status 0, usage mistakes with status 2.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "fixtures/ImageFile.h"
#include "fixtures/VarnelRun.h"

namespace {

// An image with one deleted file, and the arguments with "IMG" replaced by its path.
struct UsageImage {
    // The image is made from a finished builder, so a lambda does the adding and deleting inside
    // the initializer. The file has to be added before it can be deleted.
    UsageImage()
        : image([] {
              FatImageBuilder builder(FatType::Fat12);
              builder.AddFile("/A.TXT", "a");
              builder.DeleteFile("/A.TXT");
              return builder;
          }()) {}

    // Works on its own copy of the list, so the test's parameters stay as they are. An argument is
    // replaced only when the whole of it matches: a new form such as --drive=F=IMG would reach the
    // program unchanged unless it is added here.
    std::vector<std::string> With(std::vector<std::string> arguments) const {
        for (std::string& a : arguments) {
            if (a == "IMG") a = image.Path();
            if (a == "--drive=E=IMG") a = "--drive=E=" + image.Path();
            if (a == "E=IMG") a = "E=" + image.Path();
        }
        return arguments;
    }

    ImageFile image;
};

class CliHelp : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(CliHelp, PrintsUsageAndSucceeds) {
    const VarnelRun run = RunVarnelWith(GetParam());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Usage:"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Commands, CliHelp,
                         testing::Values(std::vector<std::string>{"--help"},
                                         std::vector<std::string>{"info", "--help"},
                                         std::vector<std::string>{"drives", "--help"},
                                         std::vector<std::string>{"list", "--help"},
                                         std::vector<std::string>{"recover", "--help"},
                                         std::vector<std::string>{"help"},
                                         std::vector<std::string>{"help", "recover"},
                                         std::vector<std::string>{"-q", "help", "list"}));

// A bare "Usage:" would also match the general help, so this looks for the command's name behind
// it and for an option of recover.
TEST(CliHelp, HelpOfACommandIsThatCommandsHelp) {
    const VarnelRun run = RunVarnelWith({"help", "recover"});
    EXPECT_NE(run.out.find("Usage: varnel recover"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("-o,--to"), std::string::npos) << run.out;
}

TEST(CliVersion, ShortAndLongFormsPrintTheVersion) {
    for (const char* flag : {"-V", "--version"}) {
        const VarnelRun run = RunVarnelWith({flag});
        EXPECT_EQ(run.status, 0) << flag;
        EXPECT_EQ(run.out, "varnel 1.04\n") << flag;
    }
}

class CliUsageError : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(CliUsageError, ExitsWithStatus2) {
    // A real volume, so that only the usage can be at fault.
    const UsageImage image;
    const VarnelRun run = RunVarnelWith(image.With(GetParam()));
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_FALSE(run.err.empty());
}

// Some mistakes show in the arguments alone, such as a missing SOURCE; others only against the
// image, such as entry 999. Both kinds must give status 2. recover wants a target and one way of
// choosing files: --all without --to, --to without a choice, and a number together with --all are
// refused.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, CliUsageError,
    testing::Values(std::vector<std::string>{}, std::vector<std::string>{"undelete"},
                    std::vector<std::string>{"list"},
                    std::vector<std::string>{"list", "IMG", "--format", "xml"},
                    std::vector<std::string>{"list", "IMG", "--codepage", "NO-SUCH-PAGE"},
                    std::vector<std::string>{"list", "IMG", "--partition", "0"},
                    std::vector<std::string>{"list", "IMG", "--partition", "2"},
                    std::vector<std::string>{"list", "IMG", "--bogus"},
                    std::vector<std::string>{"info"},
                    std::vector<std::string>{"recover", "IMG", "--all"},
                    std::vector<std::string>{"recover", "IMG", "--to", "/tmp/x"},
                    std::vector<std::string>{"recover", "IMG", "1", "--all", "--to", "/tmp/x"},
                    std::vector<std::string>{"recover", "IMG", "999", "--to", "/tmp/x"},
                    std::vector<std::string>{"--drive", "E", "list", "E:"},
                    std::vector<std::string>{"--drive=E=IMG", "--drive=E=IMG", "list", "E:"}));

struct UsageMessage {
    // Becomes part of the test's name through the lambda at the end of the table, so it must be
    // unique and made of letters and digits.
    const char* name;
    std::vector<std::string> arguments;
    std::string message;  // the first line on stderr
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// UsageMessage. It makes a failure show the case's name instead of a dump of the struct.
void PrintTo(const UsageMessage& m, std::ostream* out) {
    *out << m.name;
}

class CliUsageMessage : public testing::TestWithParam<UsageMessage> {};

// Every parsing error is one "varnel: ..." line that names what is wrong, then the pointer to
// --help, as GNU tools write them; the status is 2.
TEST_P(CliUsageMessage, NamesTheMistakeAfterTheProgramName) {
    const UsageImage image;
    const VarnelRun run = RunVarnelWith(image.With(GetParam().arguments));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, GetParam().message + "\nTry 'varnel --help' for more information.\n");
    EXPECT_EQ(run.out, "");
}

// A suggestion is expected only when a known word is near: lst, recovr and --formt each lack one
// letter, while undelete and --bogus get none. The two partition cases share one message, which
// repeats the value as typed.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, CliUsageMessage,
    testing::Values(
        UsageMessage{"MisspeltCommand",
                     {"lst", "IMG"},
                     "varnel: unknown command 'lst' (did you mean 'list'?); the commands are "
                     "info, drives, list, recover and help"},
        UsageMessage{"UnknownCommand",
                     {"undelete"},
                     "varnel: unknown command 'undelete'; the commands are info, drives, list, "
                     "recover and help"},
        UsageMessage{"UnknownHelpTopic",
                     {"help", "recovr"},
                     "varnel: unknown command 'recovr' (did you mean 'recover'?); the commands "
                     "are info, drives, list, recover and help"},
        UsageMessage{"NoCommand",
                     {},
                     "varnel: no command given; the commands are info, drives, list, recover and "
                     "help"},
        UsageMessage{
            "UnknownOptionBeforeTheCommand", {"--bogus"}, "varnel: unknown option '--bogus'"},
        UsageMessage{"MisspeltOptionAfterTheCommand",
                     {"list", "IMG", "--formt", "json"},
                     "varnel: unknown option '--formt' (did you mean '--format'?)"},
        UsageMessage{
            "ExtraArgument", {"list", "IMG", "more"}, "varnel: unexpected argument 'more'"},
        UsageMessage{"MissingSource", {"list"}, "varnel: SOURCE is required"},
        UsageMessage{"PartitionZero",
                     {"list", "IMG", "--partition", "0"},
                     "varnel: --partition: 0 is not a partition number: they count from 1"},
        UsageMessage{"PartitionNotANumber",
                     {"info", "IMG", "--partition", "two"},
                     "varnel: --partition: two is not a partition number: they count from 1"}),
    [](const testing::TestParamInfo<UsageMessage>& p) { return std::string(p.param.name); });

// Options of the program are taken before and after the command, and the GNU short forms of
// the commands' options work like the long ones.
class CliOptionPlaces : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(CliOptionPlaces, ListsTheImage) {
    const UsageImage image;
    const VarnelRun run = RunVarnelWith(image.With(GetParam()));
    EXPECT_EQ(run.status, 0) << run.err;
    // Deleting a file on FAT overwrites the first byte of its name, so A.TXT is listed as ?.TXT.
    EXPECT_NE(run.out.find("?.TXT"), std::string::npos) << run.out;
}

// The rows put --drive before the command, after it and last, both as two arguments and as one
// joined with =.
INSTANTIATE_TEST_SUITE_P(
    Forms, CliOptionPlaces,
    testing::Values(std::vector<std::string>{"--drive", "E=IMG", "list", "E:"},
                    std::vector<std::string>{"list", "--drive", "E=IMG", "E:"},
                    std::vector<std::string>{"list", "E:", "--drive=E=IMG"},
                    std::vector<std::string>{"-q", "list", "IMG", "-f", "json"},
                    std::vector<std::string>{"list", "-c", "-f", "csv", "IMG", "--quiet"}));

TEST(CliQuiet, LeavesOutNotesButNotErrors) {
    // No file is added, so the scan has nothing to report and the note is due.
    FatImageBuilder nothingDeleted(FatType::Fat12);
    ImageFile image(nothingDeleted);
    EXPECT_NE(RunVarnelWith({"list", image.Path()}).err.find("no deleted files found"),
              std::string::npos);
    EXPECT_EQ(RunVarnelWith({"list", "-q", image.Path()}).err, "");
    // An image that cannot be opened is an error and not a note, so it must still show under -q.
    EXPECT_NE(RunVarnelWith({"-q", "list", "/nonexistent.img"}).err.find("No such file"),
              std::string::npos);
}

}  // namespace
