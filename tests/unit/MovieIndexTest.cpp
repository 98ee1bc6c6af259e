// A movie's index read for the places and sizes of its samples, and H.264 samples checked by
// their NAL unit lengths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "carve/MovieIndex.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the value with its high byte first, the byte order of the box format.
void Put32(Bytes& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
}

// The size field counts its own 4 bytes and the 4 of the type as well as the body, so a 100-byte
// body gives 108. The type must have at least four characters.
Bytes Box(const char* type, const Bytes& body) {
    Bytes b;
    Put32(b, static_cast<uint32_t>(8 + body.size()));
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes FullBox(std::initializer_list<uint32_t> words) {
    Bytes b;
    Put32(b, 0);  // version and flags
    for (const uint32_t w : words) Put32(b, w);
    return b;
}

// A track of samples `sizes`, chunks at `offsets` holding `perChunk` samples each.
Bytes Track(const Bytes& stsd, const std::vector<uint32_t>& sizes,
            const std::vector<uint32_t>& offsets, uint32_t perChunk) {
    // The leading 0 says that the samples have no common size, so a table with one size per sample
    // must follow the count.
    Bytes stsz = FullBox({0, static_cast<uint32_t>(sizes.size())});
    for (const uint32_t s : sizes) Put32(stsz, s);
    Bytes stco = FullBox({static_cast<uint32_t>(offsets.size())});
    for (const uint32_t o : offsets) Put32(stco, o);
    // The single stsc entry reads: from chunk 1 on, perChunk samples each, described by entry 1 of
    // stsd. It holds for the later chunks too, even where fewer samples are left.
    const Bytes stbl = Cat({Box("stsd", stsd), Box("stsz", stsz),
                            Box("stsc", FullBox({1, 1, perChunk, 1})), Box("stco", stco)});
    return Box("trak", Box("mdia", Box("minf", Box("stbl", stbl))));
}

// The 78 zero bytes stand for the fixed fields of a video sample entry, which come before its
// child boxes. The length size sits in the low two bits of the last avcC byte, stored less one: 3
// means 4-byte NAL lengths. The 0xFC sets the six reserved bits above it.
Bytes AvcDescription(uint8_t lengthSizeMinusOne) {
    Bytes entry(78, 0);
    const Bytes avcC =
        Box("avcC", {1, 0x42, 0, 0x1E, static_cast<uint8_t>(0xFC | lengthSizeMinusOne)});
    entry.insert(entry.end(), avcC.begin(), avcC.end());
    return Cat({FullBox({1}), Box("avc1", entry)});
}

TEST(MovieIndex, SamplesOfEveryTrackInTheOrderOfTheFile) {
    // Chunk 1 at 1000 holds the samples of 100 and 50 bytes, so the second begins at 1100 and ends
    // at 1150, where the sound begins. The merged list must therefore put both sound samples
    // before the video chunk at 1300.
    const Bytes video = Track(AvcDescription(3), {100, 50, 70}, {1000, 1300}, 2);
    const Bytes sound =
        Track(Cat({FullBox({1}), Box("mp4a", Bytes(28, 0))}), {20, 20}, {1150, 1170}, 1);
    const Bytes moov = Box("moov", Cat({Box("mvhd", Bytes(100, 0)), video, sound}));
    MovieIndex index;
    ASSERT_TRUE(ReadMovieIndex(moov.data(), moov.size(), index));
    ASSERT_EQ(index.tracks.size(), 2u);
    EXPECT_EQ(index.tracks[0].nalLengthSize, 4);
    EXPECT_EQ(index.tracks[1].nalLengthSize, 0);
    // Chunk 2 of the video holds one sample: the samples the table counts, no more.
    const std::vector<std::pair<uint64_t, uint32_t>> want = {
        {1000, 100}, {1100, 50}, {1150, 20}, {1170, 20}, {1300, 70}};
    ASSERT_EQ(index.samples.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(index.samples[k].offset, want[k].first) << k;
        EXPECT_EQ(index.samples[k].size, want[k].second) << k;
    }
}

TEST(MovieIndex, BoxesThatDoNotHoldTogetherGiveNoIndex) {
    const Bytes video = Track(AvcDescription(3), {100}, {1000}, 1);
    Bytes moov = Box("moov", video);
    MovieIndex index;
    // Three bytes short, the data ends before the size in the moov header is reached.
    Bytes cut(moov.begin(), moov.end() - 3);
    EXPECT_FALSE(ReadMovieIndex(cut.data(), cut.size(), index));
    moov[3] += 40;  // the moov claims more than there is
    EXPECT_FALSE(ReadMovieIndex(moov.data(), moov.size(), index));
    // A well-formed moov without a track has no samples to offer, and that counts as a failure
    // too.
    const Bytes empty = Box("moov", Box("mvhd", Bytes(100, 0)));
    EXPECT_FALSE(ReadMovieIndex(empty.data(), empty.size(), index));
}

TEST(MovieIndex, AnH264SampleHoldsWhenItsNalLengthsEndAtItsSize) {
    struct Case {
        const char* what;
        Bytes sample;
        uint8_t lengthSize;
        bool holds;
        uint64_t failedAt;
    };
    // With 4-byte lengths the first unit ends at 4 + 3 = 7 and the second at 7 + 4 + 2 = 13, the
    // sample's size. In tooLong the second would end at 14, and failedAt is 7, where that unit's
    // length field begins, not where the data runs out.
    const Bytes two = {0, 0, 0, 3, 0x65, 1, 2, 0, 0, 0, 2, 0x41, 9};
    const Bytes tooLong = {0, 0, 0, 3, 0x65, 1, 2, 0, 0, 0, 3, 0x41, 9};
    const Bytes zero = {0, 0, 0, 0, 0, 0, 0, 0};
    // 0xE5 is 0x65 with the top bit set, which a NAL unit header must keep 0; the lengths
    // themselves still add up.
    const Bytes forbidden = {0, 0, 0, 3, 0xE5, 1, 2};
    const Bytes shortLengths = {0, 3, 0x65, 1, 2, 0, 1, 0x41};
    for (const Case& c :
         {Case{"two NAL units", two, 4, true, 0},
          Case{"the second runs past the sample", tooLong, 4, false, 7},
          Case{"zeros", zero, 4, false, 0}, Case{"the forbidden bit set", forbidden, 4, false, 0},
          Case{"2-byte lengths", shortLengths, 2, true, 0}}) {
        SCOPED_TRACE(c.what);
        const SampleCheck check =
            CheckSample(MovieTrack{c.lengthSize}, static_cast<uint32_t>(c.sample.size()),
                        [&](uint64_t offset, size_t length, uint8_t* out) {
                            // A read past the sample fails instead of copying, so a wrong length
                            // cannot make the test itself read out of bounds.
                            if (offset + length > c.sample.size()) return false;
                            std::memcpy(out, c.sample.data() + offset, length);
                            return true;
                        });
        EXPECT_EQ(check.holds, c.holds);
        if (!c.holds) {
            EXPECT_EQ(check.failedAt, c.failedAt);
        }
    }
}

}  // namespace
