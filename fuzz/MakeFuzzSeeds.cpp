// Writes the seed corpus of the fuzzers into the directory given: the small volumes of the
// tests, one of them behind an MBR, and a GPT with one FAT partition.

#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/PartitionTableBytes.h"
#include "fixtures/SmallVolumes.h"

namespace {

// Behind the GPT's 128 entries (LBA 2 to 33) as well.
constexpr uint32_t kPartitionStartLba = 40;

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// `volume` placed at kPartitionStartLba of a disk whose table is still to be written.
std::vector<uint8_t> Behind(const std::vector<uint8_t>& volume) {
    std::vector<uint8_t> disk(size_t{kPartitionStartLba} * 512, 0);
    disk.insert(disk.end(), volume.begin(), volume.end());
    return disk;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeFuzzSeeds DIRECTORY\n");
        return 2;
    }
    try {
        const std::string dir = argv[1];
        const std::vector<SmallVolume> volumes = MakeSmallVolumes();
        for (const SmallVolume& v : volumes) Write(dir + "/" + v.name + ".img", v.builder.Image());

        const std::vector<uint8_t>& fat16 = volumes[2].builder.Image();
        const auto sectors = static_cast<uint32_t>(fat16.size() / 512);
        std::vector<uint8_t> mbr = Behind(fat16);
        WriteMbrEntry(mbr, 0, 0, MBR_TYPE_FAT16, kPartitionStartLba, sectors);
        WriteBootSignature(mbr, 0);
        Write(dir + "/mbr-fat16.img", mbr);

        std::vector<uint8_t> gpt = Behind(fat16);
        WriteGpt(gpt, 512,
                 {{GPT_TYPE_BASIC_DATA, kPartitionStartLba, kPartitionStartLba + sectors - 1}});
        Write(dir + "/gpt-fat16.img", gpt);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "MakeFuzzSeeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
