// Movies that lie in pieces around bytes no entry names, written by mtools on FAT32 (its
// next-free hint set back to the start, so that the movie fills the gap a deleted file left):
// only the movie's own index tells where its pieces lie. ffmpeg makes H.264 clips with the
// index ("moov") before the media data and after it, as MP4 and as QuickTime.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/FileBytes.h"
#include "fixtures/MtoolsImage.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolProcess.h"
#include "fixtures/VarnelRun.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Four-second clips with sound, 160x120, made once for the suite (about 28 KB each).
class Clips {
  public:
    static const Clips& Get() {
        static const Clips clips;
        return clips;
    }
    std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }

  private:
    Clips() {
        for (const char* name : {"start.mp4", "end.mp4", "start.mov", "end.mov"}) {
            std::vector<std::string> argv = {
                "ffmpeg",   "-loglevel", "error", "-y",
                "-f",       "lavfi",     "-i",    "testsrc=size=160x120:rate=15",
                "-f",       "lavfi",     "-i",    "sine=frequency=440:sample_rate=16000",
                "-t",       "4",         "-c:v",  "libx264",
                "-preset",  "veryfast",  "-g",    "30",
                "-pix_fmt", "yuv420p",   "-c:a",  "aac",
                "-b:a",     "24k"};
            if (name[0] == 's') argv.insert(argv.end(), {"-movflags", "+faststart"});
            argv.push_back(Path(name));
            RunToolOrFail(argv);
        }
    }
    TempDir dir_;
};

// The FAT32 FSInfo sector's next-free hint: 2 makes mtools take the first free clusters.
void SearchFromTheStart(const std::string& image) {
    std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
    const char hint[4] = {2, 0, 0, 0};
    f.seekp(512 + 492);
    f.write(hint, 4);
}

// Zeroes the deleted 8.3 entry whose name after its first byte is `tail`.
void WipeEntry(const std::string& image, const std::string& tail) {
    const Bytes bytes = ReadFileBytes(image);
    const auto at = std::search(bytes.begin(), bytes.end(), tail.begin(), tail.end());
    ASSERT_NE(at, bytes.end()) << tail;
    std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(at - bytes.begin() - 1);
    f.write(std::string(32, '\0').data(), 32);
}

struct Listed {
    std::string rating;
    std::string reason;
};

class FragmentedMovies : public ::testing::Test {
  protected:
    // A 512-byte-cluster card with `clip` in pieces: bytes G, the gap bytes, then more gaps
    // where `pieces` asks for them; the gaps deleted, the movie written into them, then
    // everything deleted and the gap files' entries wiped.
    std::string CardWithMovie(const std::string& clip, int pieces) {
        const std::string path = dir_ / "card.img";
        fs::remove(path);
        MtoolsImage image = MtoolsImage::MakeFatImage(path, FatType::Fat32, 40, {"-s", "1"});
        for (int k = 1; k < pieces; ++k) {
            image.McopyBytes(RandomBytes(6000 + 2000 * k, k), "/G" + std::to_string(k) + ".BIN");
            image.McopyBytes(RandomBytes(3000 + 700 * k, 10 + k),
                             "/KEEP" + std::to_string(k) + ".BIN");
        }
        for (int k = 1; k < pieces; ++k) image.Mdel("/G" + std::to_string(k) + ".BIN");
        SearchFromTheStart(path);
        image.Mcopy(clip, "/CLIP.MP4");
        image.Mdel("/CLIP.MP4");
        for (int k = 1; k < pieces; ++k) image.Mdel("/KEEP" + std::to_string(k) + ".BIN");
        for (int k = 1; k < pieces; ++k) WipeEntry(path, "EEP" + std::to_string(k) + "   BIN");
        return path;
    }

    Listed ListedMovie(const std::string& image) {
        const VarnelRun list = RunVarnelWith({"list", "-v", "-c", "-f", "json", image});
        EXPECT_EQ(list.status, 0) << list.err;
        for (const auto& r : nlohmann::json::parse(list.out))
            if (r["kind"] == "file" &&
                r["name"].get<std::string>().find("MP4") != std::string::npos)
                return {r["rating"], r["reason"]};
        return {};
    }

    std::multiset<Bytes> Recovered(const std::string& image) {
        const std::string out = dir_ / "out";
        fs::remove_all(out);
        const VarnelRun run = RunVarnelWith({"recover", "--all", "--complete", image, "--to", out});
        EXPECT_EQ(run.status, 0) << run.err;
        std::multiset<Bytes> written;
        for (const auto& f : fs::recursive_directory_iterator(out))
            if (f.is_regular_file()) written.insert(ReadFileBytes(f.path()));
        return written;
    }

    TempDir dir_;
};

// Nothing claims the gaps, so reading on from the start takes the gap bytes; the samples that
// the index places there stop holding, and the movie's clusters are moved past them.
TEST_F(FragmentedMovies, AMovieAroundBytesNoEntryNamesComesBackWholeFromItsIndex) {
    const Clips& clips = Clips::Get();
    for (const char* name : {"start.mp4", "end.mp4", "start.mov", "end.mov"}) {
        for (const int pieces : {2, 3}) {
            SCOPED_TRACE(std::string(name) + " in " + std::to_string(pieces) + " pieces");
            const std::string image = CardWithMovie(clips.Path(name), pieces);
            const Bytes clip = ReadFileBytes(clips.Path(name));
            const Listed movie = ListedMovie(image);
            EXPECT_EQ(movie.rating, "good");
            EXPECT_EQ(movie.reason, std::to_string(pieces) +
                                        " pieces, rebuilt from its index, every sample checked");
            EXPECT_EQ(Recovered(image).count(clip), 1u);
        }
    }
}

// Without its entry the movie is found by its contents; the index after the media data lies
// past where the walk over the clusters after its start broke off.
TEST_F(FragmentedMovies, ACarvedMovieIsRebuiltFromItsIndexToo) {
    const Clips& clips = Clips::Get();
    for (const char* name : {"start.mp4", "end.mov"}) {
        SCOPED_TRACE(name);
        const std::string image = CardWithMovie(clips.Path(name), 2);
        WipeEntry(image, "LIP    MP4");
        EXPECT_EQ(Recovered(image).count(ReadFileBytes(clips.Path(name))), 1u);
    }
}

// Where the index after the media data was overwritten, the media data alone is no movie: lost,
// and said so. Where a sample's bytes were overwritten, the movie is fair, never good.
TEST_F(FragmentedMovies, AMovieWithoutItsIndexIsLostAndOneWithOverwrittenSamplesFair) {
    const Clips& clips = Clips::Get();
    struct Case {
        const char* clip;
        const char* overwrite;  // the bytes of the clip whose place is overwritten
        size_t from;            // how far after them
        const char* rating;
        const char* reason;
    };
    for (const Case& c : {Case{"end.mp4", "moov", 0, "lost",
                               "only its media data is found: its index (moov) is not, so it "
                               "does not play"},
                          Case{"start.mp4", "mdat", 6000, "fair", "its samples agree with"}}) {
        SCOPED_TRACE(c.clip);
        const std::string image = CardWithMovie(clips.Path(c.clip), 1);
        const Bytes card = ReadFileBytes(image);
        const Bytes clip = ReadFileBytes(clips.Path(c.clip));
        const std::string box(c.overwrite);
        const auto in = std::search(clip.begin(), clip.end(), box.begin(), box.end());
        const auto start = std::search(card.begin(), card.end(), clip.begin(), clip.begin() + 64);
        ASSERT_NE(start, card.end());
        std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp((start - card.begin()) + (in - clip.begin()) + static_cast<std::ptrdiff_t>(c.from));
        const Bytes noise = RandomBytes(3000, 7);
        f.write(reinterpret_cast<const char*>(noise.data()), 3000);
        f.close();
        const Listed movie = ListedMovie(image);
        EXPECT_EQ(movie.rating, c.rating);
        EXPECT_EQ(movie.reason.rfind(c.reason, 0), 0u) << movie.reason;
    }
}

}  // namespace
