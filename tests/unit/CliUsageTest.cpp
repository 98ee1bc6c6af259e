#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "fixtures/ImageFile.h"
#include "fixtures/VarnelRun.h"

namespace {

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
                                         std::vector<std::string>{"recover", "--help"}));

class CliUsageError : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(CliUsageError, ExitsWithStatus2) {
    // A real volume, so that only the usage can be at fault.
    FatImageBuilder builder(FatType::Fat12);
    builder.AddFile("/A.TXT", "a");
    builder.DeleteFile("/A.TXT");
    ImageFile image(builder);
    std::vector<std::string> arguments = GetParam();
    for (std::string& a : arguments) {
        if (a == "IMG") a = image.Path();
        if (a == "--drive=E=IMG") a = "--drive=E=" + image.Path();
    }
    const VarnelRun run = RunVarnelWith(arguments);
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_FALSE(run.err.empty());
}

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

}  // namespace
