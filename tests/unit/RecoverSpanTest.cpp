// A recovery reads neighbouring small files in one request and writes each from that buffer:
// a slow card is asked once for a row of files, and never past the last of them.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "fixtures/ProcessReads.h"
#include "fixtures/ScannedDrive.h"
#include "fixtures/TempDir.h"
#include "recover/PlanRun.h"
#include "recover/ReadSpan.h"
#include "recover/RecoverPlan.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kSector = 512;
constexpr uint64_t kCluster = 8;  // sectors

// Sectors that hold their own number's low byte; the reads of spans are counted, and the
// ones whose first sector is in `failing` fail.
struct CountingVolume {
    std::set<uint64_t> failing;
    int reads = 0;
    int ReadScatteredSectors(uint64_t first, uint32_t count, uint8_t* buffer) {
        ++reads;
        if (failing.count(first) != 0) return -1;
        for (uint64_t s = 0; s < count; ++s)
            std::fill_n(buffer + s * kSector, kSector, static_cast<uint8_t>(first + s));
        return 0;
    }
};

struct SpanCase {
    const char* what;
    std::vector<ReadSpan::Run> files;  // one run each, read in this order
    std::set<uint64_t> failing;
    int spansRead;
    std::vector<bool> served;  // per file: from the span, or left to the caller
};

void PrintTo(const SpanCase& c, std::ostream* os) {
    *os << c.what;
}

class RecoverSpans : public testing::TestWithParam<SpanCase> {};

TEST_P(RecoverSpans, ReadsNeighboursTogether) {
    const SpanCase& c = GetParam();
    CountingVolume v;
    v.failing = c.failing;
    ReadSpan span;
    span.Expect(c.files, kSector, kCluster);
    for (size_t i = 0; i < c.files.size(); ++i) {
        const ReadSpan::Run& f = c.files[i];
        std::vector<uint8_t> out(f.count * kSector);
        const bool served = span.Serve(v, f.first, static_cast<uint32_t>(f.count), out.data());
        EXPECT_EQ(served, c.served[i]) << c.what << ", file " << i;
        if (served) {
            for (uint64_t s = 0; s < f.count; ++s)
                ASSERT_EQ(out[s * kSector], static_cast<uint8_t>(f.first + s)) << c.what;
        }
    }
    EXPECT_EQ(v.reads, c.spansRead) << c.what;
}

constexpr uint64_t kNearlyMiB = 2000;  // sectors: a run under a MiB

INSTANTIATE_TEST_SUITE_P(
    Cases, RecoverSpans,
    testing::Values(
        SpanCase{"files back to back are one request",
                 {{0, 10}, {16, 10}, {32, 3}},
                 {},
                 1,
                 {true, true, true}},
        SpanCase{"files met in another order than the disk's",
                 {{16, 10}, {0, 10}, {32, 3}},
                 {},
                 2,
                 {true, true, true}},
        SpanCase{"a cluster between two files keeps them apart",
                 {{0, 10}, {24, 10}},
                 {},
                 0,
                 {false, false}},
        SpanCase{
            "a file of a MiB streams on its own", {{0, 10}, {16, 2048}}, {}, 0, {false, false}},
        SpanCase{"a span holds at most 4 MiB",
                 {{0, kNearlyMiB},
                  {kNearlyMiB, kNearlyMiB},
                  {2 * kNearlyMiB, kNearlyMiB},
                  {3 * kNearlyMiB, kNearlyMiB},
                  {4 * kNearlyMiB, kNearlyMiB},
                  {5 * kNearlyMiB, kNearlyMiB}},
                 {},
                 2,
                 {true, true, true, true, true, true}},
        SpanCase{"a span that fails leaves its files to their own reads",
                 {{0, 10}, {16, 10}, {100, 10}, {116, 10}},
                 {0},
                 2,
                 {false, false, true, true}}),
    [](const testing::TestParamInfo<SpanCase>& param) {
        std::string name;
        for (char ch : std::string(param.param.what))
            if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
        return name;
    });

// `count` deleted files of 5,000 bytes back to back, each a pattern of its own.
FatImageBuilder Card(int count) {
    FatImageBuilder b(FatType::Fat16);
    for (int i = 0; i < count; ++i)
        b.AddFile("/F" + std::to_string(10 + i) + ".BIN",
                  PatternBytes(5000, static_cast<uint8_t>(i + 1)));
    for (int i = 0; i < count; ++i) b.DeleteFile("/F" + std::to_string(10 + i) + ".BIN");
    return b;
}

// Read calls of recovering the card's deleted files through the plan run, as both front ends
// recover; each file must come out whole.
uint64_t ReadCallsOfRecovery(int count) {
    ScannedDrive d;
    d.Scan(Card(count));
    std::vector<int> selected;
    for (int i = 0; i < count; ++i)
        selected.push_back(d.Find("?" + std::to_string(10 + i) + ".BIN"));
    const RecoverPlan plan = PlanRecovery(d.Entries(), selected, false);
    TempDir out;
    RecoverPlanRun run(d.doc.Source(), d.messages, d.Entries(), out.path().string());
    const uint64_t before = ReadCallsSoFar();
    run.Run(plan);
    const uint64_t calls = ReadCallsSoFar() - before;
    for (int i = 0; i < count; ++i) {
        std::ifstream in(out.path() / ("_" + std::to_string(10 + i) + ".BIN"), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
        EXPECT_EQ(bytes, PatternBytes(5000, static_cast<uint8_t>(i + 1))) << i;
    }
    return calls;
}

TEST(RecoverSpanRun, TwelveFilesBackToBackCostWhatOneCosts) {
    ReadCallsOfRecovery(1);  // what the first recovery of a process reads once, it reads here
    const uint64_t one = ReadCallsOfRecovery(1);
    EXPECT_EQ(ReadCallsOfRecovery(12), one);
}

}  // namespace
