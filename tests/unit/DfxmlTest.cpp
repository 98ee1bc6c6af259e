/*
 * Checks the steps that put a found file into a DFXML report: XmlText makes a name fit for XML,
 * ByteRunsOf turns cluster runs into byte ranges, and DfxmlWriter writes volumes and files. Each
 * is tested apart, so the writer's test supplies its byte runs by hand. The writer is driven in
 * the order BeginVolume, Write, Finish, and its output is read after that.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "recover/ByteRuns.h"
#include "recover/Dfxml.h"

namespace {

struct TextCase {
    const char* name;
    std::string raw;
    std::string xml;
};

class XmlTextCases : public testing::TestWithParam<TextCase> {};

TEST_P(XmlTextCases, IsSafeToParse) {
    EXPECT_EQ(XmlText(GetParam().raw), GetParam().xml);
}

// Each rejected byte becomes its own U+FFFD (EF BF BD), not each sequence: the two bytes left of
// the truncated character give two. U+FFFF is well-formed UTF-8 but not allowed in XML, so its
// three bytes give three.
INSTANTIATE_TEST_SUITE_P(
    Names, XmlTextCases,
    testing::Values(
        TextCase{"Plain", "DCIM/100CANON/IMG_0105.JPG", "DCIM/100CANON/IMG_0105.JPG"},
        TextCase{"Markup", "a<b>&'\"", "a&lt;b&gt;&amp;&apos;&quot;"},
        TextCase{"Utf8", "Fot\xC3\xB6 \xE4\xB8\xAD.jpg", "Fot\xC3\xB6 \xE4\xB8\xAD.jpg"},
        // A name in the wrong code page, a truncated sequence, an overlong one.
        TextCase{"Latin1", "Fot\xF6.jpg", "Fot\xEF\xBF\xBD.jpg"},
        TextCase{"Truncated", "a\xE4\xB8", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        TextCase{"Overlong", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        // XML 1.0 cannot carry these even as character references.
        TextCase{"Control", std::string("a\x01\x1B[31mb", 8), "a\xEF\xBF\xBD\xEF\xBF\xBD[31mb"},
        TextCase{"NonCharacter", "\xEF\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ByteRuns, TheLastRunEndsWithTheFile) {
    const ClusterGeometry g{512, 2048, 100};  // cluster 2 at byte 51200
    // Each pair is a first cluster and a count. The size is 6149 bytes, although the five clusters
    // could hold 10240.
    const std::vector<ByteRun> runs = ByteRunsOf({{10, 2}, {20, 3}}, 2048 * 3 + 5, g);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].fileOffset, 0u);
    // Clusters are numbered from 2, so cluster 10 lies 8 clusters into the data region.
    EXPECT_EQ(runs[0].volumeOffset, 51200u + 8 * 2048);
    EXPECT_EQ(runs[0].length, 4096u);
    EXPECT_EQ(runs[1].fileOffset, 4096u);
    EXPECT_EQ(runs[1].volumeOffset, 51200u + 18 * 2048);
    // The first run takes 4096 of the 6149 bytes, which leaves 2053 for the second.
    EXPECT_EQ(runs[1].length, 2048u + 5);
}

TEST(ByteRuns, RunsPastTheEndOrBelowTheDataRegionAreLeftOut) {
    const ClusterGeometry g{512, 512, 10};
    // Cluster 5 already holds all 100 bytes, so nothing is left for the second run.
    EXPECT_EQ(ByteRunsOf({{5, 1}, {9, 4}}, 100, g).size(), 1u);
    // Cluster 0 lies below cluster 2, where the data region begins, and has no place on the
    // volume.
    EXPECT_TRUE(ByteRunsOf({{0, 1}}, 100, g).empty());
    EXPECT_TRUE(ByteRunsOf({{5, 1}}, 100, ClusterGeometry{}).empty());
    // What was read short of the size is what the runs say.
    const std::vector<ByteRun> cut = ByteRunsOf({{5, 1}}, 5000, g);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].length, 512u);
}

TEST(DfxmlWriter, ImageOffsetsAddTheVolumeOffset) {
    std::ostringstream out;
    DfxmlWriter writer(out, "disk.img", "varnel list --format dfxml disk.img");
    writer.BeginVolume({1048576, 2, 512, 4096, "FAT32"});
    DfxmlFile file;
    file.index = 3;
    file.path = "DCIM/IMG_0001.JPG";
    file.size = 10;
    // File offset, offset within the volume, and length.
    file.runs = {{0, 8192, 10}};
    file.sha256 = std::string(64, 'a');
    file.rating = "good";
    file.firstCharFrom = "siblings";
    writer.Write(file);
    writer.Finish();
    const std::string xml = out.str();
    EXPECT_NE(xml.find("<volume offset='1048576'>"), std::string::npos);
    // The type was passed in as "FAT32" and is written in lower case.
    EXPECT_NE(xml.find("<ftype_str>fat32</ftype_str>"), std::string::npos);
    EXPECT_NE(xml.find("<partition>2</partition>"), std::string::npos);
    // The image offset is 1048576 + 8192 = 1056768.
    EXPECT_NE(
        xml.find("<byte_run file_offset='0' fs_offset='8192' img_offset='1056768' len='10'/>"),
        std::string::npos);
    EXPECT_NE(xml.find("<hashdigest type='sha256'>" + std::string(64, 'a') + "</hashdigest>"),
              std::string::npos);
    EXPECT_NE(xml.find("<varnel:firstCharFrom>siblings</varnel:firstCharFrom>"), std::string::npos);
    // The expected ending is 21 characters long, line breaks included.
    EXPECT_EQ(xml.substr(xml.size() - 21), "  </volume>\n</dfxml>\n");
}

}  // namespace
