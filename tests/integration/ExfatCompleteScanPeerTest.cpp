// The complete scan on an exFAT volume written and deleted through the FUSE exFAT driver on a
// loop device: a deleted directory whose own entry set a later file took is found only by the
// complete scan, and its files come back byte for byte below the lost directory; The Sleuth
// Kit's orphan files (`fls -r -d`, `icat`) are the measure. Skipped cleanly without root,
// /dev/fuse, exfatprogs or exfat-fuse.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "fixtures/FileBytes.h"
#include "fixtures/FuseLoopVolume.h"
#include "fixtures/ImageFile.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolProcess.h"
#include "fixtures/VarnelRun.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Every file recovered below `to`, by its path there.
std::map<std::string, Bytes> RecoveredBelow(const fs::path& to) {
    std::map<std::string, Bytes> found;
    if (!fs::exists(to)) return found;
    for (const auto& item : fs::recursive_directory_iterator(to))
        if (item.is_regular_file())
            found[fs::relative(item.path(), to).string()] = ReadFileBytes(item.path());
    return found;
}

// What icat gets back of the deleted regular files fls -r -d lists, orphans included.
std::vector<Bytes> DeletedByTsk(const std::string& image) {
    std::vector<Bytes> found;
    const std::regex line(R"(^[r-]/r \* (\d+)(?:\(realloc\))?:\t.*$)");
    for (const std::string& text : SplitLines(RunTool({"fls", "-r", "-d", "-p", image}).out)) {
        std::smatch m;
        if (!std::regex_match(text, m, line)) continue;
        const std::string data = RunTool({"icat", image, m[1].str()}).out;
        found.emplace_back(data.begin(), data.end());
    }
    return found;
}

TEST(ExfatCompleteScanThroughFuse, ADirectoryWhoseEntryWasTakenComesBackWhole) {
    TempDir dir;
    const std::string image = dir / "card.img";
    std::map<std::string, Bytes> written;  // below Old
    {
        MakeEmptyImage(image, 24u << 20);
        FuseLoopVolume v(image, dir / "mnt", ExfatFuseDriver());
        if (!v.Mounted())
            GTEST_SKIP() << "needs root, /dev/fuse, a loop device, exfatprogs and exfat-fuse";
        fs::create_directories(v.Path("Old/Inner"));
        // More sets than one directory cluster holds: the directory goes on in another one.
        for (unsigned i = 0; i < 60; ++i)
            written["holiday picture " + std::to_string(i) + ".bin"] =
                RandomBytes(3000 + 211 * i, 100 + i);
        written["Inner/Grüße aus Köln, ein langer Name – 東京.txt"] = RandomBytes(70000, 2);
        for (const auto& [path, bytes] : written) WriteFileBytes(v.Path("Old/" + path), bytes);
        WriteFileBytes(v.Path("keep.bin"), RandomBytes(5000, 3));
        fs::remove_all(v.Path("Old"));
        // New empty files take the deleted entries of Old in the root, and no clusters.
        for (const char* name : {"n1", "n2"}) WriteFileBytes(v.Path(name), {});
        v.Finish();
    }

    const std::string plain = dir / "plain";
    RunVarnelWith({"recover", "--all", "--to", plain, image});
    EXPECT_TRUE(RecoveredBelow(plain).empty()) << "only the complete scan reaches Old";

    const std::string to = dir / "recovered";
    const VarnelRun run = RunVarnelWith({"recover", "--all", "--complete", "--to", to, image});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::map<std::string, Bytes> recovered = RecoveredBelow(to);
    // One lost directory, named by its first cluster, holds the tree as it was.
    ASSERT_FALSE(recovered.empty()) << RunVarnelWith({"list", "--complete", image}).out;
    const std::string lost = recovered.begin()->first.substr(0, recovered.begin()->first.find('/'));
    std::map<std::string, Bytes> below;
    for (const auto& [path, bytes] : recovered) {
        EXPECT_EQ(path.rfind(lost + "/", 0), 0u) << path;
        below[path.substr(lost.size() + 1)] = bytes;
    }
    EXPECT_EQ(below.size(), written.size());
    size_t identical = 0;
    for (const auto& [path, bytes] : written) {
        const auto found = below.find(path);
        ASSERT_NE(found, below.end()) << path;
        EXPECT_EQ(found->second, bytes) << path;
        if (found->second == bytes) ++identical;
    }
    size_t tskIdentical = 0;
    if (RunTool({"which", "fls", "icat"}).exitCode == 0) {
        for (const Bytes& bytes : DeletedByTsk(image))
            for (const auto& [path, w] : written)
                if (w == bytes) {
                    ++tskIdentical;
                    break;
                }
        EXPECT_GE(identical, tskIdentical);
    }
    std::cout << "[ figures ] lost directory: written " << written.size()
              << ", Varnel --complete byte-identical " << identical << ", icat of fls -r -d "
              << tskIdentical << "\n";
}

}  // namespace
