// How long the drive command takes on volumes with many deleted entries. The walk inserts
// every record in the middle of the entry list; these runs show whether that costs more than
// reading the directories.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>

#include "fixtures/FatImageBuilder.h"
#include "fixtures/ScannedDrive.h"
#include "volume/LittleEndian.h"

namespace {

std::array<uint8_t, 32> DeletedEntry(int n) {
    std::array<uint8_t, 32> e{};
    char name[12];
    std::snprintf(name, sizeof name, "\xE5%07dTXT", n % 10000000);
    std::memcpy(e.data(), name, 11);
    e[11] = 0x20;
    WriteLe16(e.data() + 22, 0x645C);
    WriteLe16(e.data() + 24, 0x58B1);
    return e;
}

// `top` directories in the root, `sub` below each, `files` deleted entries in every one of
// those: top * sub * files deleted entries in top * (sub + 1) directories.
FatImageBuilder ManyDeletedEntries(int top, int sub, int files) {
    FatImageOptions o;
    o.fatType = FatType::Fat16;
    o.totalSectors = 64 * 2048;  // 64 MiB
    FatImageBuilder b(o);
    int n = 0;
    for (int t = 0; t < top; ++t) {
        const std::string dir = "/T" + std::to_string(t);
        b.AddDirectory(dir);
        for (int s = 0; s < sub; ++s) {
            const std::string leaf = dir + "/S" + std::to_string(s);
            b.AddDirectory(leaf);
            for (int f = 0; f < files; ++f) b.WriteRawEntry(leaf, 2 + f, DeletedEntry(n++));
        }
    }
    return b;
}

void BM_DriveCommand(benchmark::State& state) {
    const int top = static_cast<int>(state.range(0));
    const int sub = static_cast<int>(state.range(1));
    const int files = static_cast<int>(state.range(2));
    FatImageBuilder b = ManyDeletedEntries(top, sub, files);
    ScannedDrive d;
    d.Bind(b);
    for (auto _ : state) {
        d.Rescan();
        benchmark::DoNotOptimize(d.FoundCount());
    }
    state.counters["records"] = d.FoundCount();
}

}  // namespace

// 100,000 deleted entries in 3,030 directories; then the same number in 330 larger ones.
BENCHMARK(BM_DriveCommand)->Args({30, 100, 33})->Args({30, 10, 330})->Unit(benchmark::kMillisecond);
