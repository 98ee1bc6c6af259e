#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "fixtures/FileBytes.h"
#include "fixtures/ImageFile.h"
#include "fixtures/MtoolsImage.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolProcess.h"
#include "fixtures/VarnelRun.h"

namespace fs = std::filesystem;

namespace {

// Every file below `root` with its size, by its path relative to it.
std::map<std::string, uintmax_t> SizesBelow(const fs::path& root) {
    // A missing root gives an empty map, as the directory iterator would throw. The map is sorted
    // by path, which the interrupt test relies on to find the last file.
    std::map<std::string, uintmax_t> sizes;
    if (!fs::exists(root)) return sizes;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (item.is_regular_file())
            sizes[fs::relative(item.path(), root).string()] = item.file_size();
    }
    return sizes;
}

// The zone the dates are read in for the length of a test: FAT keeps local time, so a zone
// away from UTC shows a date that is taken as UTC.
class ZoneForTest {
  public:
    explicit ZoneForTest(const char* zone) {
        // The old value is copied before `setenv`, which may invalidate the pointer from `getenv`.
        // Whether there was a value is kept apart, because an unset TZ means something other than
        // an empty one.
        const char* old = std::getenv("TZ");
        if (old != nullptr) saved_ = old;
        hadZone_ = old != nullptr;
        setenv("TZ", zone, 1);
        // `localtime_r` need not look at TZ again by itself, so the change is made effective here
        // and once more in the destructor.
        tzset();
    }
    ~ZoneForTest() {
        if (hadZone_) {
            setenv("TZ", saved_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    std::string saved_;
    bool hadZone_ = false;
};

// ---- Dates --------------------------------------------------------------------------------

TEST(RecoveryRunDates, FilesAndDirectoriesCarryTheDatesMtoolsShows) {
    const ZoneForTest zone("Europe/Berlin");
    TempDir dir;
    MtoolsImage image = MtoolsImage::MakeFatImage(dir / "volume.img", FatType::Fat16, 16);
    const std::string host = dir / "photo.jpg";
    std::string photo;
    while (photo.size() < 5000) photo += "photo bytes " + std::to_string(photo.size()) + "\n";
    photo.resize(5000);  // of more than one byte value: one value throughout is rated lost
    std::ofstream(host, std::ios::binary) << photo;
    // A summer date: the zone's daylight time must be applied as mtools applied it.
    RunToolOrFail({"touch", "-d", "2019-07-14 13:45:58", host});
    image.Mmd("/Fotos");
    RunToolOrFail({"mcopy", "-m", "-i", image.Path(), host, "::/Fotos/Urlaub.jpg"});
    const std::string listing = image.Mdir("/Fotos");
    std::smatch shown;
    ASSERT_TRUE(std::regex_search(
        listing, shown, std::regex(R"(URLAUB\s+JPG\s+5000\s+(\d+)-(\d+)-(\d+)\s+(\d+):(\d+))")))
        << listing;
    image.Mdeltree("/Fotos");

    const std::string out = dir / "out";
    const VarnelRun run = RunVarnelWith({"recover", image.Path(), "--all", "--to", out});
    ASSERT_EQ(run.status, 0) << run.err;
    struct stat st {};
    ASSERT_EQ(stat((fs::path(out) / "Fotos" / "Urlaub.jpg").c_str(), &st), 0) << run.err;
    std::tm local{};
    localtime_r(&st.st_mtim.tv_sec, &local);
    EXPECT_EQ(local.tm_year + 1900, std::stoi(shown[1]));
    EXPECT_EQ(local.tm_mon + 1, std::stoi(shown[2]));
    EXPECT_EQ(local.tm_mday, std::stoi(shown[3]));
    EXPECT_EQ(local.tm_hour, std::stoi(shown[4]));
    EXPECT_EQ(local.tm_min, std::stoi(shown[5]));
    struct stat source {};
    ASSERT_EQ(stat(host.c_str(), &source), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, source.st_mtim.tv_sec);  // FAT's two-second steps: :58 holds

    // The rebuilt directory takes its entry's date, not the time of the recovery.
    // mmd gave it the time it ran, to the minute; the recovery would have fractions.
    struct stat folder {};
    ASSERT_EQ(stat((fs::path(out) / "Fotos").c_str(), &folder), 0);
    EXPECT_GE(folder.st_mtim.tv_sec + 120, std::time(nullptr));
    EXPECT_EQ(folder.st_mtim.tv_nsec, 0);
}

// ---- Deep trees ---------------------------------------------------------------------------

TEST(RecoveryRunDepth, FilesDeeperThanTheLongestPathAreRecovered) {
    FatImageOptions options;
    options.fatType = FatType::Fat16;
    options.totalSectors = 40960;
    FatImageBuilder builder(options);
    std::string path;
    size_t bytes = 0;
    // `bytes` counts each name with its slash, and the loop goes on until the path is well beyond
    // the 4096 bytes Linux accepts in one call. Names have 58 characters up to level 9 and 59
    // after that, so it ends with 72 levels and 4310 bytes.
    for (int level = 0; bytes <= 4096 + 200; ++level) {
        const std::string name = "Ordner " + std::to_string(level) + std::string(50, 'x');
        path += "/" + name;
        bytes += name.size() + 1;
        builder.AddDirectory(path);
    }
    builder.AddFile(path + "/tief.txt", std::string("at the bottom\n"));
    // Only the file is deleted. The directories above it are still live entries, and recovery has
    // to rebuild all of them to place the file.
    builder.DeleteFile(path + "/tief.txt");
    ImageFile image(builder);
    TempDir out;

    const VarnelRun run = RunVarnelWith({"recover", image.Path(), "--all", "--to", out / "r"});
    EXPECT_EQ(run.status, 0) << run.err;
    // find walks by descriptors too; a path this long cannot be opened as a whole.
    const std::vector<std::string> found =
        SplitLines(RunToolOrFail({"find", out / "r", "-type", "f", "-printf", "%s %d %f\\n"}));
    ASSERT_EQ(found.size(), 1u) << run.err;
    std::istringstream fields(found[0]);
    uintmax_t size = 0;
    int depth = 0;
    std::string name;
    // Reading the name up to the next blank is enough here, as `tief.txt` has none. The size is
    // that of the text with its newline, 13 + 1 bytes.
    fields >> size >> depth >> name;
    EXPECT_EQ(size, 14u);
    EXPECT_EQ(name, "tief.txt");
    // 58 is the shortest directory name, so this bounds the path length from below. The file lies
    // 73 levels under the start of the search: 73 * 58 = 4234.
    EXPECT_GT(depth * 58, 4096);
}

// ---- Ctrl+C in the middle of a large recovery -----------------------------------------------

// Ignores a signal while it lives; what was there before comes back after.
class SignalIgnored {
  public:
    explicit SignalIgnored(int signal) : signal_(signal) {
        // `std::signal` returns the handler it replaces, which the destructor puts back.
        previous_ = std::signal(signal, SIG_IGN);
    }
    ~SignalIgnored() { std::signal(signal_, previous_); }

  private:
    int signal_;
    void (*previous_)(int) = nullptr;
};

// Sends SIGINT to the process when the first file appears in `directory`.
class InterruptOnFirstFile {
  public:
    explicit InterruptOnFirstFile(const std::string& directory) {
        // Non-blocking, so that `read` returns at once when nothing has happened and the loop can
        // look at `stop_`. A blocking read would make the destructor wait forever if no file ever
        // appeared.
        fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        fs::create_directories(directory);
        // The directory has to exist before it can be watched, and the watch is set before the
        // constructor returns, so a run started afterwards cannot create its first file unnoticed.
        // Only entries directly in `directory` are reported, not those in subdirectories.
        inotify_add_watch(fd_, directory.c_str(), IN_CREATE);
        thread_ = std::thread([this] {
            char buffer[4096];
            while (!stop_) {
                if (read(fd_, buffer, sizeof buffer) > 0) {
                    kill(getpid(), SIGINT);
                    sent_ = true;
                    return;
                }
                // A short pause, so the signal comes while a large file is still being written.
                usleep(200);
            }
        });
    }
    ~InterruptOnFirstFile() {
        // The order matters: the thread must be told to stop before it is joined, and joined
        // before the descriptor it reads is closed.
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    bool Sent() const { return sent_; }

  private:
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> sent_{false};
    std::thread thread_;
};

TEST(RecoveryRunInterrupt, SigintStopsAtTheNextReadMarksTheFileAndPrintsTheSummary) {
    FatImageOptions options;
    options.fatType = FatType::Fat32;
    options.totalSectors = 160 * 2048;  // 80 MiB
    FatImageBuilder builder(options);
    for (int i = 0; i < 3; ++i) {
        const std::string name = "/Video " + std::to_string(i) + ".mp4";
        // 24 MiB per file keeps the run busy long enough to be interrupted, and each file gets its
        // own pattern.
        builder.AddFile(name, PatternBytes(24u << 20, static_cast<uint8_t>(i + 1)));
        builder.DeleteFile(name);
    }
    ImageFile image(builder);
    TempDir out;
    const std::string destination = out / "r";
    VarnelRun run;
    {
        // A signal that arrives only after the run (a loaded machine) must not end the tests.
        const SignalIgnored late(SIGINT);
        // Declared after `late` and so destroyed first: its thread is joined while SIGINT is still
        // ignored, and no signal can be sent after that.
        InterruptOnFirstFile interrupt(destination);
        run = RunVarnelWith({"recover", image.Path(), "--all", "--verbose", "--to", destination});
        ASSERT_TRUE(interrupt.Sent());
    }
    // 130 is 128 plus the number of SIGINT, 2, as shells report it.
    EXPECT_EQ(run.status, 130) << run.err;
    EXPECT_NE(run.err.find("1 incomplete"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find(" (incomplete).mp4: partly recovered: the run was stopped"),
              std::string::npos)
        << run.out;
    // The run stopped in the file it was writing, most likely the first: the files before it
    // are whole under their names, that one is marked, none after it was started.
    const auto sizes = SizesBelow(destination);
    ASSERT_FALSE(sizes.empty());
    size_t marked = 0;
    for (const auto& [name, size] : sizes) {
        if (name.find(" (incomplete)") != std::string::npos) {
            ++marked;
            EXPECT_LT(size, 24u << 20) << name;
        } else {
            EXPECT_EQ(size, 24u << 20) << name;
        }
    }
    EXPECT_EQ(marked, 1u);
    // The names sort in the order of the videos, so the marked file must come last: `Video 0.mp4`
    // followed by `Video 1 (incomplete).mp4` would pass, the reverse would not.
    EXPECT_EQ(sizes.rbegin()->first.find(" (incomplete)") != std::string::npos, true);
}

// ---- A destination that fills up --------------------------------------------------------------

// A tmpfs of `kib` KiB mounted on a fresh directory; needs root.
class SmallTmpfs {
  public:
    explicit SmallTmpfs(unsigned kib) {
        fs::create_directories(dir_.path() / "mnt");
        const std::string options = "size=" + std::to_string(kib) + "k";
        mounted_ = mount("tmpfs", Path().c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallTmpfs() {
        // The destructor's body runs before `dir_` is destroyed, so the mount is gone before its
        // directory is removed. `MNT_DETACH` lets this work even if something still has a file
        // open there.
        if (mounted_) umount2(Path().c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    bool Grow(unsigned kib) {
        const std::string options = "size=" + std::to_string(kib) + "k";
        // A remount changes only the size limit and keeps the contents, so the next run meets the
        // files the first one left.
        return mount("tmpfs", Path().c_str(), "tmpfs", MS_REMOUNT, options.c_str()) == 0;
    }
    std::string Path() const { return (dir_.path() / "mnt").string(); }

  private:
    TempDir dir_;
    bool mounted_ = false;
};

TEST(RecoveryRunFullDisk, NoShortFileUnderItsOwnNameAndASecondRunCompletesIt) {
    SmallTmpfs small(64);
    if (!small.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    FatImageBuilder builder(FatType::Fat16);
    // 200 KiB cannot fit into the 64 KiB file system, so the first run has to fail in the middle
    // of this file.
    const std::vector<uint8_t> big = PatternBytes(200 * 1024, 7);
    builder.AddFile("/BIG.BIN", big);
    builder.AddFile("/SMALL.TXT", std::string("small\n"));
    builder.DeleteFile("/BIG.BIN");
    builder.DeleteFile("/SMALL.TXT");
    ImageFile image(builder);

    const VarnelRun first = RunVarnelWith({"recover", image.Path(), "--all", "--to", small.Path()});
    EXPECT_EQ(first.status, 1);
    EXPECT_NE(first.err.find("Is the disk full?"), std::string::npos) << first.err;
    EXPECT_NE(first.err.find("0 recovered, 1 incomplete"), std::string::npos) << first.err;
    // A cut-off file under its final name would look like a complete one. The first letter is `_`
    // because deletion overwrote it and these short names have no long form.
    EXPECT_FALSE(fs::exists(fs::path(small.Path()) / "_IG.BIN"));
    EXPECT_TRUE(fs::exists(fs::path(small.Path()) / "_IG (incomplete).BIN"));

    // 1 MiB holds the whole file even with the incomplete one still beside it.
    ASSERT_TRUE(small.Grow(1024));
    const VarnelRun second =
        RunVarnelWith({"recover", image.Path(), "--all", "--to", small.Path()});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(ReadFileBytes(fs::path(small.Path()) / "_IG.BIN"), big);
    EXPECT_EQ(ReadFileBytes(fs::path(small.Path()) / "_MALL.TXT").size(), 6u);
}

// ---- Links ------------------------------------------------------------------------------------

TEST(RecoveryRunLinks, ADirectoryReplacedByALinkBetweenRunsLeadsNowhere) {
    FatImageBuilder builder(FatType::Fat16);
    builder.AddDirectory("/Fotos");
    builder.AddFile("/Fotos/A.JPG", PatternBytes(3000, 1));
    builder.DeleteFile("/Fotos/A.JPG");
    ImageFile image(builder);
    TempDir out;
    const fs::path destination = out.path() / "r";
    const fs::path elsewhere = out.path() / "elsewhere";
    fs::create_directories(elsewhere);

    // The first run creates a real `Fotos` in the destination, which is then swapped for a link of
    // the same name.
    ASSERT_EQ(
        RunVarnelWith({"recover", image.Path(), "--all", "--to", destination.string()}).status, 0);
    fs::rename(destination / "Fotos", destination / "Fotos.old");
    // The link leads to an existing, writable directory, so following it would succeed and leave a
    // file in `elsewhere`; the emptiness check below would show that.
    fs::create_directory_symlink(elsewhere, destination / "Fotos");

    const VarnelRun again =
        RunVarnelWith({"recover", image.Path(), "--all", "--to", destination.string()});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("symbolic link"), std::string::npos) << again.err;
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// ---- The report and the verbose lines -----------------------------------------------------------

TEST(RecoveryRunReport, TheReportDescribesEveryFileAndVerboseNamesTheFileWritten) {
    FatImageBuilder builder(FatType::Fat16);
    // 90 characters of three bytes each: more than a Linux file name may hold.
    std::string longName;
    for (int i = 0; i < 90; ++i) longName += "\u20ac";
    longName += ".txt";
    builder.AddFile("/" + longName, std::string("too long a name\n"));
    builder.AddFile("/KEEP.TXT", std::string("keep\n"));
    builder.DeleteFile("/" + longName);
    builder.DeleteFile("/KEEP.TXT");
    ImageFile image(builder);
    TempDir out;
    const std::string destination = out / "r";
    const std::string reportPath = out / "report.json";

    const VarnelRun run = RunVarnelWith({"recover", image.Path(), "--all", "--verbose", "--to",
                                         destination, "--report", reportPath});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("-> ZEP_0001.txt: recovered (default name ZEP_nnnn)"), std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("varnel: 2 recovered, 0 incomplete, 0 skipped (already there), 0 not "
                           "recovered; 21 bytes written"),
              std::string::npos)
        << run.err;

    std::ifstream in(reportPath);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const nlohmann::ordered_json report = nlohmann::ordered_json::parse(text);
    // Written file by file, it reads as the one document dumped whole.
    EXPECT_EQ(text, report.dump(2) + "\n");
    EXPECT_EQ(report["source"], image.Path());
    EXPECT_EQ(report["type"], "FAT16");
    EXPECT_EQ(report["options"]["all"], true);
    EXPECT_EQ(report["summary"]["recovered"], 2);
    ASSERT_EQ(report["files"].size(), 2u);
    const nlohmann::ordered_json& first = report["files"][0];
    EXPECT_EQ(first["source"], "/" + longName);
    EXPECT_EQ(first["written"], destination + "/ZEP_0001.txt");
    EXPECT_EQ(first["size"], 16);
    EXPECT_EQ(first["rating"], "good");
    EXPECT_FALSE(first["ratingReason"].get<std::string>().empty());
    EXPECT_EQ(first["result"], "recovered");
    EXPECT_EQ(first["reason"], "recovered (default name ZEP_nnnn)");
    // The report's number carries the default name as 100 added to the code.
    EXPECT_EQ(first["code"], 101);
    EXPECT_EQ(first["clusterRuns"].size(), 1u);
    const std::string sha = RunToolOrFail({"sha256sum", destination + "/ZEP_0001.txt"});
    EXPECT_EQ(first["sha256"], sha.substr(0, 64));
}

}  // namespace
