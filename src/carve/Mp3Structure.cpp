#include <cstring>

#include "carve/FormatWalks.h"

// An MP3 is an ID3v2 tag or none, then MPEG audio frames, each of which gives its own length,
// and perhaps an ID3v1 tag. Frames name no end, so the walk holds the file complete only where
// something confirms where the last frame is: the byte count of the encoder's Xing, Info or
// VBRI frame, or an ID3v1 tag right after the frames. Frames that stop without either may stop
// at damage: the file is kept as broken there.

namespace {

constexpr uint32_t kMaxId3Bytes = 64u << 20;

struct Frame {
    int version = 0;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    int sampleRate = 0;
    bool mono = false;
    uint32_t length = 0;
};

// The layer III frame whose header `h` is; false when it is none.
bool ReadFrame(const uint8_t* h, Frame& f) {
    static constexpr int kRatesV1[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                         112, 128, 160, 192, 224, 256, 320, 0};
    static constexpr int kRatesV2[16] = {0,  8,  16, 24,  32,  40,  48,  56,
                                         64, 80, 96, 112, 128, 144, 160, 0};
    static constexpr int kSampleRates[3] = {44100, 48000, 32000};
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return false;
    const int version = (h[1] >> 3) & 3, layer = (h[1] >> 1) & 3;
    const int rate = h[2] >> 4, sample = (h[2] >> 2) & 3;
    if (version == 1 || layer != 1 || rate == 0 || rate == 15 || sample == 3 || (h[3] & 3) == 2)
        return false;
    const int kbps = version == 3 ? kRatesV1[rate] : kRatesV2[rate];
    f.version = version;
    f.sampleRate = kSampleRates[sample] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    f.mono = (h[3] >> 6) == 3;
    const int perFrame = version == 3 ? 144 : 72;
    f.length = static_cast<uint32_t>(perFrame * kbps * 1000 / f.sampleRate + ((h[2] >> 1) & 1));
    return true;
}

uint32_t Be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The bytes of the audio frames that the encoder's first frame says follow, 0 when it says
// nothing. The Xing and Info frames sit after the side information, VBRI after 32 bytes.
uint32_t DeclaredAudioBytes(const uint8_t* frame, const Frame& f) {
    const size_t side = f.version == 3 ? (f.mono ? 17 : 32) : (f.mono ? 9 : 17);
    const uint8_t* xing = frame + 4 + side;
    if (std::memcmp(xing, "Xing", 4) == 0 || std::memcmp(xing, "Info", 4) == 0)
        return (Be32(xing + 4) & 2) != 0 ? Be32(xing + 8 + ((Be32(xing + 4) & 1) != 0 ? 4 : 0)) : 0;
    if (std::memcmp(frame + 36, "VBRI", 4) == 0) return Be32(frame + 36 + 10);
    return 0;
}

}  // namespace

bool Mp3FirstFrameNamesItsBytes(const uint8_t* bytes, size_t length) {
    Frame f;
    return length >= 64 && ReadFrame(bytes, f) && DeclaredAudioBytes(bytes, f) != 0;
}

CarvedFile WalkMp3(CarveReader& r) {
    uint64_t at = 0;
    for (const uint8_t* tag; (tag = r.At(at, 10)) != nullptr && std::memcmp(tag, "ID3", 3) == 0;) {
        const uint32_t size =
            uint32_t{tag[6]} << 21 | uint32_t{tag[7]} << 14 | uint32_t{tag[8]} << 7 | tag[9];
        if (size > kMaxId3Bytes) return NotAFile();
        at += 10 + uint64_t{size} + ((tag[5] & 0x10) != 0 ? 10 : 0);
    }
    const uint64_t audio = at;
    const uint8_t* first = r.At(at, 64);
    Frame firstFrame;
    if (first == nullptr || !ReadFrame(first, firstFrame)) return NotAFile();
    const uint32_t declared = DeclaredAudioBytes(first, firstFrame);
    uint64_t frames = 0;
    for (const uint8_t* h; (declared == 0 || at - audio < declared) && (h = r.At(at, 4));) {
        Frame f;
        if (!ReadFrame(h, f) || f.version != firstFrame.version ||
            f.sampleRate != firstFrame.sampleRate)
            break;
        at += f.length;
        ++frames;
    }
    if (frames < 2 || r.Reachable(at) < at)
        return frames < 2 ? NotAFile() : BrokenFile(audio, "mp3");
    const uint8_t* v1 = r.At(at, 128);
    if (v1 != nullptr && std::memcmp(v1, "TAG", 3) == 0) return WholeFile(at + 128, "mp3");
    if (declared != 0 && at - audio == declared) return WholeFile(at, "mp3");
    return BrokenFile(at, "mp3");
}
