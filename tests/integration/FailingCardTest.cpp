#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "fixtures/CaseName.h"
#include "fixtures/DfxmlObjects.h"
#include "fixtures/FatImageBuilder.h"
#include "fixtures/FaultFile.h"
#include "fixtures/FileBytes.h"
#include "fixtures/ImageGeometry.h"
#include "fixtures/LoopDevice.h"
#include "fixtures/MtoolsImage.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolProcess.h"
#include "fixtures/VarnelRun.h"
#include "recover/RecoverSummary.h"
#include "volume/DiskLayout.h"
#include "volume/RescueMap.h"

namespace fs = std::filesystem;

// A card with failing sectors, served through the FUSE fault file (and a loop device over it,
// as a block device gives its faults): what is readable is recovered byte for byte, what is
// not is written as zeros and named, and no read pattern keeps a command from ending.

namespace {

// Every command runs as its own process under timeout(1): a hang fails the test with
// kTimedOut instead of holding the suite. The bound is generous: a run that ends at all
// ends in seconds here.
constexpr int kTimedOut = 124;
constexpr const char* kBoundSeconds = "120";

ToolResult Varnel(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"timeout", "-k", "10", kBoundSeconds, VARNEL_CLI_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunTool(argv);
}

// The card: a live note, then a deleted photo of 89 clusters and a deleted clip after it.
constexpr uint32_t kPhotoClusters = 89;

class FailingCard : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        image_ = (dir_->path() / "card.img").string();
        MtoolsImage card = MtoolsImage::MakeFatImage(image_, FatType::Fat16, 32);
        geometry_ = ReadImageGeometry(image_);
        photo_ = new std::vector<uint8_t>(
            RandomBytes(size_t{kPhotoClusters} * geometry_.ClusterBytes() - 300, 89));
        clip_ = new std::vector<uint8_t>(RandomBytes(40000, 7));
        card.McopyBytes(RandomBytes(3000, 3), "/NOTE.TXT");
        card.McopyBytes(*photo_, "/PHOTO.JPG");
        card.McopyBytes(*clip_, "/CLIP.BIN");
        card.Mdel("/PHOTO.JPG");
        card.Mdel("/CLIP.BIN");
        const VarnelRun listed = RunVarnelWith({"list", image_, "-f", "json"});
        for (const auto& record : nlohmann::json::parse(listed.out)) {
            if (record["path"] == "/?HOTO.JPG") photoStart_ = record["startCluster"];
        }
    }
    static void TearDownTestSuite() {
        delete photo_;
        delete clip_;
        delete dir_;
    }

    // The photo's sectors from its cluster `first` on, `clusters` of them.
    static std::pair<uint64_t, uint64_t> PhotoSectors(uint32_t first, uint32_t clusters) {
        const uint64_t start = geometry_.ClusterSector(photoStart_ + first);
        return {start, start + uint64_t{clusters} * geometry_.sectorsPerCluster - 1};
    }

    // What a command reads: the fault file itself, or a loop device over it, held in `loop` for
    // the caller to detach; empty when no loop device is free.
    static std::string SourceFor(const FaultFile& fault, bool onLoopDevice,
                                 std::unique_ptr<LoopDevice>& loop) {
        if (!onLoopDevice) return fault.Path().string();
        loop = std::make_unique<LoopDevice>(fault.Path().string());
        return loop->device;
    }

    static TempDir* dir_;
    static std::string image_;
    static ImageGeometry geometry_;
    static std::vector<uint8_t>* photo_;
    static std::vector<uint8_t>* clip_;
    static uint32_t photoStart_;
};

TempDir* FailingCard::dir_ = nullptr;
std::string FailingCard::image_;
ImageGeometry FailingCard::geometry_;
std::vector<uint8_t>* FailingCard::photo_ = nullptr;
std::vector<uint8_t>* FailingCard::clip_ = nullptr;
uint32_t FailingCard::photoStart_ = 0;

struct DamageCase {
    const char* name;
    uint32_t firstSector;  // of the photo's data, into its clusters
    uint32_t sectors;
    bool onLoopDevice;
};

class FailingCardRecovery : public FailingCard, public testing::WithParamInterface<DamageCase> {};

// The photo comes back with every readable sector in place, zeros where its sectors failed and
// those named by file offset and sector on the source; the clip after it is whole, and the
// exit status says a file is incomplete. On a loop device a failed page is read again sector
// by sector past the page cache, so that sectors that share a page with a bad one are kept.
TEST_P(FailingCardRecovery, KeepsEveryReadableSectorAndNamesTheOthers) {
    const DamageCase& c = GetParam();
    ASSERT_NE(photoStart_, 0u);
    const uint64_t bad = geometry_.ClusterSector(photoStart_) + c.firstSector;
    TempDir work;
    FaultPattern pattern;
    pattern.badSectors = {{bad, bad + c.sectors - 1}};
    FaultFile fault(image_, work / "fault", pattern);
    if (!fault.Served()) GTEST_SKIP() << "needs root, /dev/fuse and python3-fusepy";
    std::unique_ptr<LoopDevice> loop;
    const std::string source = SourceFor(fault, c.onLoopDevice, loop);
    if (source.empty()) GTEST_SKIP() << "no loop device free";
    const fs::path out = work / "out";
    const fs::path report = work / "report.json";
    const ToolResult run =
        Varnel({"recover", "--all", source, "--to", out.string(), "--report", report.string()});
    if (loop) loop->Detach();
    ASSERT_NE(run.exitCode, kTimedOut);
    EXPECT_EQ(run.exitCode, 1) << run.err;

    const uint64_t offset = uint64_t{c.firstSector} * geometry_.bytesPerSector;
    const uint64_t lost = uint64_t{c.sectors} * geometry_.bytesPerSector;
    std::vector<uint8_t> expected = *photo_;
    std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(offset), lost, 0);
    EXPECT_EQ(ReadFileBytes(out / "_HOTO (incomplete).JPG"), expected);
    EXPECT_FALSE(fs::exists(out / "_HOTO.JPG"));
    EXPECT_EQ(ReadFileBytes(out / "_LIP.BIN"), *clip_);

    std::ifstream in(report);
    const nlohmann::json json = nlohmann::json::parse(in);
    const nlohmann::json expectedRange = {{"fileOffset", offset},
                                          {"bytes", lost},
                                          {"sourceSector", bad},
                                          {"sectors", c.sectors},
                                          {"sectorSize", geometry_.bytesPerSector}};
    bool photoSeen = false;
    for (const auto& file : json["files"]) {
        if (file["source"] != "/?HOTO.JPG") {
            EXPECT_TRUE(file["unreadable"].empty()) << file["source"];
            continue;
        }
        photoSeen = true;
        EXPECT_EQ(file["unreadable"], nlohmann::json::array({expectedRange}));
        EXPECT_EQ(file["result"], "incomplete");
        EXPECT_EQ(file["bytesWritten"], photo_->size());
    }
    EXPECT_TRUE(photoSeen);
    EXPECT_EQ(json["summary"]["withUnreadable"], 1);
    EXPECT_EQ(json["summary"]["unreadableBytes"], lost);
    EXPECT_NE(run.err.find("1 with unreadable sectors"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("_HOTO (incomplete).JPG: " + GroupedNumber(lost)), std::string::npos)
        << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailingCardRecovery,
    testing::Values(
        // 4 of the photo's 89 clusters (4 sectors each on this card).
        DamageCase{"FourClustersOnTheImage", 40 * 4, 16, false},
        DamageCase{"FourClustersOnALoopDevice", 40 * 4, 16, true},
        // Three sectors inside one page: the page cache alone would lose the whole page.
        DamageCase{"ThreeSectorsOfAPageOnALoopDevice", 40 * 4 + 1, 3, true}),
    CaseName());

// A card that dies in the middle of the photo: the run ends within its bound saying that the
// device stopped answering and what to do, the photo keeps what was read before under its
// "(incomplete)" name, and the clip after it is not attempted: nothing is written for it.
TEST_F(FailingCard, ADeviceThatStopsAnsweringEndsTheRunAndLeavesTheRestAlone) {
    ASSERT_NE(photoStart_, 0u);
    for (const char* error : {"EIO", "ENXIO"}) {
        SCOPED_TRACE(error);
        TempDir work;
        FaultPattern pattern;
        pattern.dieAt = PhotoSectors(40, 1);
        pattern.failErrno = error;
        FaultFile fault(image_, work / "fault", pattern);
        if (!fault.Served()) GTEST_SKIP() << "needs root, /dev/fuse and python3-fusepy";
        // On the image itself: a loop device's read-ahead would reach the photo's sectors
        // while the walk reads the folders, and the card would die before the recovery.
        const std::string source = fault.Path().string();
        const fs::path out = work / "out";
        const fs::path report = work / "report.json";
        const ToolResult run =
            Varnel({"recover", "--all", source, "--to", out.string(), "--report", report.string()});
        ASSERT_NE(run.exitCode, kTimedOut);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find("The device stopped answering: " + source), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("ddrescue"), std::string::npos);
        EXPECT_NE(run.err.find("1 not attempted"), std::string::npos) << run.err;

        // What was read before the card died is kept; what it refused from then on up to
        // the stop is zeros, named as unreadable.
        std::ifstream in(report);
        const nlohmann::json json = nlohmann::json::parse(in);
        const std::vector<uint8_t> kept = ReadFileBytes(out / "_HOTO (incomplete).JPG");
        ASSERT_LE(kept.size(), size_t{40} * geometry_.ClusterBytes());
        std::vector<uint8_t> expected(photo_->begin(),
                                      photo_->begin() + static_cast<std::ptrdiff_t>(kept.size()));
        for (const auto& file : json["files"]) {
            if (file["source"] == "/?LIP.BIN") {
                EXPECT_EQ(file["result"], "not attempted");
            }
            if (file["source"] != "/?HOTO.JPG") continue;
            EXPECT_EQ(file["result"], "incomplete");
            for (const auto& range : file["unreadable"]) {
                std::fill_n(expected.begin() + range["fileOffset"].get<std::ptrdiff_t>(),
                            range["bytes"].get<size_t>(), 0);
            }
        }
        EXPECT_EQ(kept, expected);
        EXPECT_FALSE(fs::exists(out / "_LIP.BIN"));
        EXPECT_FALSE(fs::exists(out / "_LIP (incomplete).BIN"));
        EXPECT_EQ(json["deviceStopped"], true);
        EXPECT_EQ(json["summary"]["notAttempted"], 1);
    }
}

// Every read pattern of the fault file, on the image and on a loop device: list and recover
// end within their bound, and a run whose reads failed does not end as if all went well.
struct PatternCase {
    const char* name;
    FaultPattern pattern;
    bool onLoopDevice;
};

class FailingCardPatterns : public FailingCard, public testing::WithParamInterface<PatternCase> {};

TEST_P(FailingCardPatterns, EveryCommandEndsWithinItsBound) {
    const PatternCase& c = GetParam();
    TempDir work;
    FaultFile fault(image_, work / "fault", c.pattern);
    if (!fault.Served()) GTEST_SKIP() << "needs root, /dev/fuse and python3-fusepy";
    std::unique_ptr<LoopDevice> loop;
    const std::string source = SourceFor(fault, c.onLoopDevice, loop);
    if (source.empty()) GTEST_SKIP() << "no loop device free";
    const ToolResult listed = Varnel({"list", source});
    const fs::path out = work / "out";
    const ToolResult recovered = Varnel({"recover", "--all", source, "--to", out.string()});
    if (loop) loop->Detach();
    EXPECT_NE(listed.exitCode, kTimedOut);
    ASSERT_NE(recovered.exitCode, kTimedOut);
    EXPECT_TRUE(recovered.exitCode == 0 || recovered.exitCode == 1 || recovered.exitCode == 3)
        << recovered.exitCode << recovered.err;
    if (recovered.exitCode == 0) {
        EXPECT_EQ(ReadFileBytes(out / "_HOTO.JPG"), *photo_);
        EXPECT_EQ(ReadFileBytes(out / "_LIP.BIN"), *clip_);
    }
}

FaultPattern FailAfter(int reads, const char* error = "EIO") {
    FaultPattern pattern;
    pattern.failAfter = reads;
    pattern.failErrno = error;
    return pattern;
}

FaultPattern FailShare(double share, int seed) {
    FaultPattern pattern;
    pattern.failShare = share;
    pattern.seed = seed;
    return pattern;
}

FaultPattern DownHalfSecond() {
    FaultPattern pattern;
    pattern.downHalfSecond = true;
    return pattern;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailingCardPatterns,
    testing::Values(PatternCase{"FailsAfterFiveReads", FailAfter(5), false},
                    PatternCase{"FailsAfterTwentyReads", FailAfter(20), false},
                    PatternCase{"FailsAfterTwentyReadsOnALoopDevice", FailAfter(20), true},
                    PatternCase{"GoneAfterTwentyReads", FailAfter(20, "ENXIO"), false},
                    PatternCase{"ARandomThirdFails", FailShare(0.3, 1), false},
                    PatternCase{"ARandomThirdFailsOnALoopDevice", FailShare(0.3, 2), true},
                    PatternCase{"DownHalfOfEverySecond", DownHalfSecond(), false},
                    PatternCase{"DownHalfOfEverySecondOnALoopDevice", DownHalfSecond(), true}),
    CaseName());

// The same card read directly and as the image GNU ddrescue made of it with its mapfile: the
// same files, the same bytes and the same unreadable ranges, the areas the map does not mark
// rescued never read from the image (its zeros there are not the card's). A run that left
// areas untrimmed and unscraped ('*', '/') loses no more than those areas.
TEST_F(FailingCard, AnImageWithItsMapfileGivesWhatTheCardGives) {
    ASSERT_NE(photoStart_, 0u);
    TempDir work;
    FaultPattern pattern;
    pattern.badSectors = {PhotoSectors(40, 4)};
    FaultFile fault(image_, work / "fault", pattern);
    if (!fault.Served()) GTEST_SKIP() << "needs root, /dev/fuse and python3-fusepy";
    if (RunTool({"ddrescue", "--version"}).exitCode != 0) GTEST_SKIP() << "needs gddrescue";
    const std::string card = fault.Path().string();

    auto recover = [&](const std::vector<std::string>& source, const std::string& name) {
        std::vector<std::string> arguments = {"recover", "--all"};
        arguments.insert(arguments.end(), source.begin(), source.end());
        const fs::path reportPath = work / (name + ".json");
        arguments.insert(arguments.end(), {"--to", work / name, "--report", reportPath.string()});
        const ToolResult run = Varnel(arguments);
        EXPECT_EQ(run.exitCode, 1) << name << run.err;
        std::ifstream in(reportPath);
        const nlohmann::json report = nlohmann::json::parse(in);
        nlohmann::json ranges = nlohmann::json::object();
        for (const auto& file : report["files"])
            ranges[file["source"].get<std::string>()] = file["unreadable"];
        return ranges;
    };
    const nlohmann::json direct = recover({card}, "direct");

    struct Run {
        const char* name;
        std::vector<std::string> options;
        bool exact;  // every area tried to the sector: the same ranges as the card's
    };
    for (const Run& r : {Run{"scraped", {"-r1"}, true}, Run{"untrimmed", {"-n", "-N"}, false}}) {
        SCOPED_TRACE(r.name);
        const std::string image = work / (std::string(r.name) + ".img");
        const std::string map = image + ".map";
        std::vector<std::string> ddrescue = {"timeout", kBoundSeconds, "ddrescue",
                                             "-q",      "-b",          "512"};
        ddrescue.insert(ddrescue.end(), r.options.begin(), r.options.end());
        ddrescue.insert(ddrescue.end(), {card, image, map});
        const ToolResult rescued = RunTool(ddrescue);
        ASSERT_EQ(rescued.exitCode, 0) << rescued.err;
        const nlohmann::json fromImage = recover({image, "--mapfile", map}, r.name);
        const std::string photoName = std::string(r.name) + "/_HOTO (incomplete).JPG";
        const std::vector<uint8_t> photo = ReadFileBytes(work / photoName);
        ASSERT_EQ(photo.size(), photo_->size());
        EXPECT_EQ(ReadFileBytes(fs::path(work / r.name) / "_LIP.BIN"), *clip_);
        if (r.exact) {
            EXPECT_EQ(fromImage, direct);
            EXPECT_EQ(photo, ReadFileBytes(work / "direct/_HOTO (incomplete).JPG"));
            continue;
        }
        // Outside the ranges it names, every byte is the photo's.
        std::vector<uint8_t> expected = *photo_;
        for (const auto& range : fromImage["/?HOTO.JPG"])
            std::fill_n(expected.begin() + range["fileOffset"].get<std::ptrdiff_t>(),
                        range["bytes"].get<size_t>(), 0);
        EXPECT_EQ(photo, expected);
        EXPECT_FALSE(fromImage["/?HOTO.JPG"].empty());
    }
}

// Read what matters first: the domain map of a listing marks the scan's reads and the found
// files; ddrescue given it rescues those bytes only, and the recovery from its image with its
// mapfile gives every file whose sectors are readable byte for byte (the clip), the photo with
// its unreadable ranges named as on the card.
TEST_F(FailingCard, TheDomainMapRescuesWhatTheRecoveryNeeds) {
    ASSERT_NE(photoStart_, 0u);
    TempDir work;
    FaultPattern pattern;
    pattern.badSectors = {PhotoSectors(40, 4)};
    FaultFile fault(image_, work / "fault", pattern);
    if (!fault.Served()) GTEST_SKIP() << "needs root, /dev/fuse and python3-fusepy";
    if (RunTool({"ddrescue", "--version"}).exitCode != 0) GTEST_SKIP() << "needs gddrescue";
    const std::string card = fault.Path().string();
    const std::string domain = work / "domain.map";
    const ToolResult listed = Varnel({"list", card, "--domain-map", domain});
    ASSERT_NE(listed.exitCode, kTimedOut);
    RescueMap map;
    std::string error;
    ASSERT_TRUE(map.Load(domain, error)) << error;
    const uint64_t sector = geometry_.bytesPerSector;
    EXPECT_TRUE(map.Rescued(0, sector));  // the boot sector
    const auto [photoFirst, photoLast] = PhotoSectors(0, kPhotoClusters);
    EXPECT_TRUE(map.Rescued(photoFirst * sector, (photoLast - photoFirst + 1) * sector));
    // The free space no found file lies in is left for later.
    EXPECT_FALSE(map.Rescued((photoLast + 2000) * sector, sector));

    const std::string image = work / "card.img";
    const std::string rescueMap = work / "card.map";
    const ToolResult rescued =
        RunTool({"timeout", kBoundSeconds, "ddrescue", "-q", "-b", "512", "-r1",
                 "--domain-mapfile=" + domain, card, image, rescueMap});
    ASSERT_EQ(rescued.exitCode, 0) << rescued.err;
    const fs::path out = work / "out";
    const fs::path report = work / "report.json";
    const ToolResult run = Varnel({"recover", "--all", image, "--mapfile", rescueMap, "--to",
                                   out.string(), "--report", report.string()});
    ASSERT_NE(run.exitCode, kTimedOut);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(ReadFileBytes(out / "_LIP.BIN"), *clip_) << run.err;
    std::vector<uint8_t> expected = *photo_;
    const uint64_t lost = uint64_t{4} * geometry_.ClusterBytes();
    std::fill_n(expected.begin() + 40 * std::ptrdiff_t{geometry_.ClusterBytes()}, lost, 0);
    EXPECT_EQ(ReadFileBytes(out / "_HOTO (incomplete).JPG"), expected);
}

// The domain map of chosen files: recover's ENTRY (a path, a pattern) picks which found files
// it covers, besides what the scan read; before, it always covered every found file.
TEST_F(FailingCard, TheDomainMapCoversTheChosenFiles) {
    ASSERT_NE(photoStart_, 0u);
    TempDir work;
    uint32_t clipStart = 0;
    for (const auto& record : nlohmann::json::parse(Varnel({"list", image_, "-f", "json"}).out))
        if (record["path"] == "/?LIP.BIN") clipStart = record["startCluster"];
    ASSERT_NE(clipStart, 0u);
    const uint64_t sector = geometry_.bytesPerSector;
    const uint64_t photo = geometry_.ClusterSector(photoStart_) * sector;
    const uint64_t photoBytes = uint64_t{kPhotoClusters} * geometry_.ClusterBytes();
    const uint64_t clip = geometry_.ClusterSector(clipStart) * sector;
    struct Choice {
        std::vector<std::string> files;
        bool photo;
        bool clip;
    };
    for (const Choice& c : {Choice{{}, true, true}, Choice{{"--files", "/*.JPG"}, true, false},
                            Choice{{"--files", "/_LIP.BIN"}, false, true},
                            Choice{{"--files", "/*.JPG", "--files", "/?LIP.BIN"}, true, true}}) {
        SCOPED_TRACE(testing::PrintToString(c.files));
        const std::string domain = work / "domain.map";
        std::vector<std::string> arguments = {"list", image_, "--domain-map", domain};
        arguments.insert(arguments.end(), c.files.begin(), c.files.end());
        const ToolResult listed = Varnel(arguments);
        ASSERT_EQ(listed.exitCode, 0) << listed.err;
        RescueMap map;
        std::string error;
        ASSERT_TRUE(map.Load(domain, error)) << error;
        EXPECT_TRUE(map.Rescued(0, sector));  // what the scan read is always there
        EXPECT_EQ(map.Rescued(photo, photoBytes), c.photo);
        EXPECT_EQ(map.Rescued(clip, 40000 / sector * sector), c.clip);
    }
    const ToolResult none =
        Varnel({"list", image_, "--domain-map", work / "none.map", "--files", "/NOWHERE.TXT"});
    EXPECT_EQ(none.exitCode, 2) << none.err;
    EXPECT_NE(none.err.find("NOWHERE.TXT"), std::string::npos) << none.err;
    EXPECT_FALSE(fs::exists(work / "none.map"));
}

// The photo with 4 of its 89 clusters unreadable, each apart from the others (clusters 10, 30,
// 50 and 70): it comes back with its 85 readable clusters in place and 4 ranges named, read
// straight off the card and from ddrescue's image with its mapfile alike, in the JSON report
// and in the DFXML one.
TEST_F(FailingCard, FourScatteredClustersComeBackAsFourNamedRangesBothWays) {
    ASSERT_NE(photoStart_, 0u);
    TempDir work;
    FaultPattern pattern;
    const std::vector<uint32_t> bad = {10, 30, 50, 70};
    for (uint32_t cluster : bad) pattern.badSectors.push_back(PhotoSectors(cluster, 1));
    FaultFile fault(image_, work / "fault", pattern);
    if (!fault.Served()) GTEST_SKIP() << "needs root, /dev/fuse and python3-fusepy";
    if (RunTool({"ddrescue", "--version"}).exitCode != 0) GTEST_SKIP() << "needs gddrescue";
    const std::string card = fault.Path().string();
    const std::string image = work / "card.img";
    const ToolResult rescued = RunTool({"timeout", kBoundSeconds, "ddrescue", "-q", "-b", "512",
                                        "-r1", card, image, image + ".map"});
    ASSERT_EQ(rescued.exitCode, 0) << rescued.err;

    const uint32_t clusterBytes = geometry_.ClusterBytes();
    std::vector<uint8_t> expected = *photo_;
    nlohmann::json ranges = nlohmann::json::array();
    for (uint32_t cluster : bad) {
        std::fill_n(expected.begin() + std::ptrdiff_t{cluster} * clusterBytes, clusterBytes, 0);
        ranges.push_back({{"fileOffset", uint64_t{cluster} * clusterBytes},
                          {"bytes", clusterBytes},
                          {"sourceSector", PhotoSectors(cluster, 1).first},
                          {"sectors", geometry_.sectorsPerCluster},
                          {"sectorSize", geometry_.bytesPerSector}});
    }
    for (const auto& [name, source] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"direct", {card}}, {"mapfile", {image, "--mapfile", image + ".map"}}}) {
        SCOPED_TRACE(name);
        const fs::path out = work / name;
        for (const char* format : {"json", "xml"}) {
            const std::string report = work / (name + "." + format);
            std::vector<std::string> arguments = {"recover", "--all"};
            arguments.insert(arguments.end(), source.begin(), source.end());
            arguments.insert(arguments.end(),
                             {"--to", (out / format).string(), "--report", report});
            const ToolResult run = Varnel(arguments);
            ASSERT_NE(run.exitCode, kTimedOut);
            EXPECT_EQ(run.exitCode, 1) << run.err;
            EXPECT_EQ(ReadFileBytes(out / format / "_HOTO (incomplete).JPG"), expected);
            EXPECT_EQ(ReadFileBytes(out / format / "_LIP.BIN"), *clip_);
        }
        std::ifstream in(work / (name + ".json"));
        const nlohmann::json json = nlohmann::json::parse(in);
        for (const auto& file : json["files"]) {
            if (file["source"] == "/?HOTO.JPG") {
                EXPECT_EQ(file["unreadable"], ranges);
            }
        }
        const std::vector<uint8_t> xmlBytes = ReadFileBytes(work / (name + ".xml"));
        const std::string xml(xmlBytes.begin(), xmlBytes.end());
        EXPECT_EQ(DfxmlSchemaErrors(work / (name + ".xml")), "");
        for (uint32_t cluster : bad) {
            const std::string range =
                "<varnel:range file_offset='" + std::to_string(uint64_t{cluster} * clusterBytes) +
                "' len='" + std::to_string(clusterBytes) + "' img_offset='" +
                std::to_string(PhotoSectors(cluster, 1).first * geometry_.bytesPerSector) +
                "' sector='" + std::to_string(PhotoSectors(cluster, 1).first) + "' sectors='" +
                std::to_string(geometry_.sectorsPerCluster) + "'/>";
            EXPECT_NE(xml.find(range), std::string::npos) << range;
        }
    }
}

// The listing's own read of the photo's first bytes fails on one sector: the photo is rated
// fair because of it, and its reason counts the sectors that did not read; before, the read
// error left it rated good.
TEST_F(FailingCard, ARatingSaysWhenTheListingsReadsFailed) {
    ASSERT_NE(photoStart_, 0u);
    TempDir work;
    FaultPattern pattern;
    const uint64_t bad = PhotoSectors(0, 1).first + 1;
    pattern.badSectors = {{bad, bad}};
    FaultFile fault(image_, work / "fault", pattern);
    if (!fault.Served()) GTEST_SKIP() << "needs root, /dev/fuse and python3-fusepy";
    const ToolResult list = Varnel({"list", fault.Path().string(), "-f", "json"});
    ASSERT_NE(list.exitCode, kTimedOut);
    bool seen = false;
    for (const auto& record : nlohmann::json::parse(list.out)) {
        if (record["path"] != "/?HOTO.JPG") continue;
        seen = true;
        EXPECT_EQ(record["rating"], "fair");
        EXPECT_EQ(record["reason"], "1 sector unreadable");
    }
    EXPECT_TRUE(seen) << list.out;
}

// A photo deleted as Windows deletes it, its high word cleared: its bytes at the one place
// beyond cluster 65,536 prove where it starts, and it is good. Where that place does not read,
// the rating blames the read error, not the lost high word: ddrescue may yet rescue it.
TEST(FailingCardHighWord, AStartLeftUnsureByAReadErrorSaysSo) {
    FatImageBuilder b(FatType::Fat32);
    const std::vector<uint8_t> photo = JpegLikeBytes(4000, 1);
    constexpr uint32_t kStart = 70000;
    // Other bytes where the entry now points: they are not the photo's.
    b.AddFile("/FILLER.BIN", PatternBytes(8 * b.ClusterSize(), 7),
              {.clusters = {4464, 4465, 4466, 4467, 4468, 4469, 4470, 4471}});
    b.DeleteFile("/FILLER.BIN");
    std::vector<uint32_t> clusters;
    for (uint32_t c = 0; c * b.ClusterSize() < photo.size(); ++c) clusters.push_back(kStart + c);
    b.AddFile("/LOST.JPG", photo, {.clusters = clusters});
    b.DeleteFile("/LOST.JPG");
    b.Entry("/LOST.JPG")[DIR_CLUSTER_HIGH] = 0;
    b.Entry("/LOST.JPG")[DIR_CLUSTER_HIGH + 1] = 0;
    TempDir work;
    const fs::path image = work / "card.img";
    b.WriteTo(image.string());
    FaultPattern pattern;
    const uint64_t bad = b.ClusterFirstSector(kStart);
    pattern.badSectors = {{bad, bad}};
    FaultFile fault(image, work / "fault", pattern);
    if (!fault.Served()) GTEST_SKIP() << "needs root, /dev/fuse and python3-fusepy";
    for (const auto& [source, rating, reason] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {image.string(), "good", "start cluster 70000 guessed"},
             {fault.Path().string(), "fair", "1 sector unreadable"}}) {
        const ToolResult list = Varnel({"list", source, "-f", "json"});
        ASSERT_NE(list.exitCode, kTimedOut);
        bool seen = false;
        for (const auto& record : nlohmann::json::parse(list.out)) {
            if (record["path"] != "/?OST.JPG") continue;
            seen = true;
            EXPECT_EQ(record["rating"], rating) << source;
            EXPECT_NE(record["reason"].get<std::string>().find(reason), std::string::npos)
                << source << ": " << record["reason"];
        }
        EXPECT_TRUE(seen) << list.out;
    }
}

// ddrescue's image ends with the last byte it rescued: a file that goes on past it is
// written to its full length with the rest as zeros and named unreadable, as the map says,
// not cut short as if the card ended there.
TEST_F(FailingCard, AnImageShorterThanItsMapEndsInUnreadableBytes) {
    ASSERT_NE(photoStart_, 0u);
    TempDir work;
    const std::string image = work / "card.img";
    fs::copy_file(image_, image);
    const uint64_t cut = geometry_.ClusterSector(photoStart_ + 80) * geometry_.bytesPerSector + 100;
    fs::resize_file(image, cut);
    const std::string map = work / "card.map";
    std::ofstream(map) << "0x0 +\n0x0 " << cut << " +\n"
                       << cut << " " << fs::file_size(image_) - cut << " ?\n";
    const fs::path out = work / "out";
    const ToolResult run =
        Varnel({"recover", "--all", image, "--mapfile", map, "--to", out.string(), "-v"});
    ASSERT_NE(run.exitCode, kTimedOut);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::vector<uint8_t> photo = ReadFileBytes(out / "_HOTO (incomplete).JPG");
    ASSERT_EQ(photo.size(), photo_->size());
    // The sector the image ends in is not whole in it: it is unreadable too.
    const size_t kept = 80 * size_t{geometry_.ClusterBytes()};
    EXPECT_TRUE(std::equal(photo.begin(), photo.begin() + kept, photo_->begin()));
    EXPECT_TRUE(std::all_of(photo.begin() + kept, photo.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_NE(run.out.find("unreadable: bytes"), std::string::npos) << run.out;
    // The clip lies wholly past the image's end: all zeros, and said so.
    EXPECT_EQ(fs::file_size(out / "_LIP (incomplete).BIN"), clip_->size());
}

}  // namespace

namespace {

// The clip's listing rating where its bytes cannot be read and the listing reads none of them
// (a .BIN has no content check): the image cut before it, or ddrescue's map saying it rescued
// nothing there. Its 40,000 bytes are 79 sectors.
struct KnownUnreadableCase {
    const char* name;
    bool cut;         // the image ends where the clip begins
    char clipStatus;  // the map's status of the clip's bytes; 0: no mapfile
    const char* rating;
    const char* reason;
};

constexpr KnownUnreadableCase kKnownUnreadableCases[] = {
    {"Whole", false, 0, "good", "all clusters free, content not read"},
    {"RescuedByTheMap", false, '+', "good", "all clusters free, content not read"},
    {"NotRescued", false, '-', "fair", "79 sectors unreadable"},
    {"NotTried", false, '?', "fair", "79 sectors unreadable"},
    {"ImageCutBeforeIt", true, 0, "fair", "79 sectors unreadable"},
};

class FailingCardKnownUnreadable : public FailingCard,
                                   public testing::WithParamInterface<KnownUnreadableCase> {};

TEST_P(FailingCardKnownUnreadable, TheListingRatesAFileItDoesNotRead) {
    const KnownUnreadableCase& c = GetParam();
    ASSERT_NE(photoStart_, 0u);
    TempDir work;
    const std::string image = work / "card.img";
    fs::copy_file(image_, image);
    const uint64_t clip =
        geometry_.ClusterSector(photoStart_ + kPhotoClusters) * geometry_.bytesPerSector;
    if (c.cut) fs::resize_file(image, clip);
    std::vector<std::string> args = {"list", image, "-f", "json"};
    if (c.clipStatus != 0) {
        const std::string map = work / "card.map";
        const uint64_t size = fs::file_size(image_);
        std::ofstream(map) << "0x0 +\n0x0 " << clip << " +\n"
                           << clip << " 40960 " << c.clipStatus << "\n"
                           << clip + 40960 << " " << size - clip - 40960 << " +\n";
        args.insert(args.end(), {"--mapfile", map});
    }
    const ToolResult list = Varnel(args);
    ASSERT_NE(list.exitCode, kTimedOut);
    bool seen = false;
    for (const auto& record : nlohmann::json::parse(list.out)) {
        if (record["path"] != "/?LIP.BIN") continue;
        seen = true;
        EXPECT_EQ(record["rating"], c.rating);
        EXPECT_EQ(record["reason"], c.reason);
    }
    EXPECT_TRUE(seen) << list.out << list.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, FailingCardKnownUnreadable,
                         testing::ValuesIn(kKnownUnreadableCases), CaseName());

}  // namespace
