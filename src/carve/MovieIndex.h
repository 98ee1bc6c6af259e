#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// What an MP4, QuickTime or 3GP movie's index ("moov") says of its media data: where in the
// file each sample lies and how long it is, track by track (the chunk offsets of "stco" or
// "co64", the samples per chunk of "stsc", the sample sizes of "stsz"). A movie's media data
// holds no structure of its own, but the index fixes every sample's place, and an H.264 or
// HEVC sample is a run of NAL units each led by its length: read at the place the index
// gives, those lengths must add up to the sample's size exactly, which random bytes or
// another file's bytes almost never do. That is what tells, cluster by cluster, whether the
// bytes read for a movie are its own.

struct MovieSample {
    uint64_t offset = 0;  // in the file
    uint32_t size = 0;
    uint16_t track = 0;
};

struct MovieTrack {
    uint8_t nalLengthSize = 0;  // 1, 2 or 4 for H.264 and HEVC samples; 0: no check
};

struct MovieIndex {
    std::vector<MovieTrack> tracks;
    std::vector<MovieSample> samples;  // in the order of their offsets
};

inline constexpr size_t kMostMovieSamples = size_t{1} << 24;

// The index of the "moov" box `moov` (its header included); false where its boxes do not hold
// together or name no sample.
bool ReadMovieIndex(const uint8_t* moov, size_t length, MovieIndex& index);

// Reads `length` bytes of the sample from `offset` within it; false where they cannot be had.
using SampleBytes = std::function<bool(uint64_t offset, size_t length, uint8_t* out)>;

// How a sample of `track` compares with what its track promises: NAL units whose lengths end
// exactly at its size. Samples of tracks without a check hold.
struct SampleCheck {
    bool holds = true;
    uint64_t heldTo = 0;    // one past the last length (and NAL header) that held
    uint64_t failedAt = 0;  // the offset of the first length that does not
};

SampleCheck CheckSample(const MovieTrack& track, uint32_t size, const SampleBytes& read);
