#include "volume/RawDisk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <optional>
#include <set>

#include "fixtures/PartitionTableBytes.h"
#include "fixtures/TempDir.h"
#include "volume/BlockDevices.h"
#include "volume/ReadExtents.h"
#include "volume/SectorCache.h"
#include "volume/SourceFile.h"

namespace {

// Truncating matters where a letter is bound twice: its image has the same path, and no tail of a
// longer earlier one may remain. The stream closes on return, so the bytes are in the file before
// a test opens it.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Every byte tells where it is, so a read from the wrong place shows.
std::vector<uint8_t> CountingBytes(size_t size, uint8_t seed = 0) {
    std::vector<uint8_t> bytes(size);
    // Sector 3 with seed 1 begins with 3 * 7 + 1536 + 1, which is 22 modulo 256; with seed 2 it
    // begins with 23, so a mixed-up drive shows too. The pattern repeats after 256 sectors, so
    // reads wrong by exactly that distance would look right.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i / 512 * 7 + i + seed);
    return bytes;
}

// A FAT16-looking volume of `sectors` 512-byte sectors (plus `extraBytes`), marked with
// `seed`.
std::vector<uint8_t> Volume(size_t sectors, uint8_t seed, size_t extraBytes = 0) {
    std::vector<uint8_t> image = CountingBytes(sectors * 512 + extraBytes, seed);
    // Written after the counting bytes, since it overwrites part of sector 0. The last argument is
    // the 16-bit FAT size, and its not being zero is what makes the query answer FAT16.
    WriteFatBootSector(image, 0, 512, 32);
    return image;
}

class RawDiskTest : public ::testing::Test {
  protected:
    // Writes the bytes to an image named after the letter and points the letter's slot at it. The
    // letter must be an upper-case A to Z, as it is the index into the table. A length of 0 sets
    // no limit: the drive then ends where its file ends. The returned path lets a test remove the
    // file behind the drive's back.
    std::string Bind(char letter, const std::vector<uint8_t>& bytes, uint64_t offset = 0,
                     uint64_t length = 0) {
        const std::string path = dir / (std::string(1, letter) + ".img");
        WriteFile(path, bytes);
        DriveBinding& binding = table.drives[letter - 'A'];
        binding.letter = letter;
        binding.sourcePath = path;
        binding.offset = offset;
        binding.length = length;
        return path;
    }

    std::vector<uint8_t> ReadSectors(char letter, uint32_t first, uint16_t count, int& result) {
        std::vector<uint8_t> buffer(size_t{count} * 512 + 4096);
        result = device.Read(letter, first, count, buffer.data());
        buffer.resize(size_t{count} * 512);
        return buffer;
    }

    TempDir dir;
    DriveTable table;
    // Must stay below the table, as members are built in the order of their declaration and this
    // one takes the table.
    RawDiskDevice device{table};
};

TEST_F(RawDiskTest, EachLetterReadsItsOwnSource) {
    const std::vector<uint8_t> a = Volume(8, 1);
    const std::vector<uint8_t> b = Volume(8, 2);
    Bind('A', a);
    Bind('B', b);
    std::vector<uint8_t> buffer(512);
    ASSERT_EQ(device.Read('A', 3, 1, buffer.data()), 0);
    EXPECT_EQ(0, std::memcmp(buffer.data(), a.data() + 3 * 512, 512));
    ASSERT_EQ(device.Read('B', 3, 1, buffer.data()), 0);
    EXPECT_EQ(0, std::memcmp(buffer.data(), b.data() + 3 * 512, 512));
    EXPECT_EQ(device.QueryFat('A'), FAT_QUERY_FAT16);
    EXPECT_EQ(device.Lock('A'), 0);
    device.Unlock('A');
}

TEST_F(RawDiskTest, WhatNamesNoDriveLetterFails) {
    for (char letter = 'A'; letter <= 'Z'; ++letter) Bind(letter, Volume(4, 0));
    std::vector<uint8_t> buffer(512);
    for (const char letter : {'\0', '@', '[', 'a', 'z'}) {
        EXPECT_EQ(device.Read(letter, 0, 1, buffer.data()), -1) << int{letter};
        EXPECT_EQ(device.ReadDirect(letter, 0, 1, buffer.data()), -1) << int{letter};
        EXPECT_EQ(device.QueryFat(letter), FAT_QUERY_FAILED) << int{letter};
        EXPECT_NE(device.Lock(letter), 0) << int{letter};
    }
    EXPECT_EQ(device.Read('A', 0, 1, buffer.data()), 0);
    EXPECT_EQ(device.Read('Z', 0, 1, buffer.data()), 0);
}

TEST_F(RawDiskTest, ReadsEndWhereTheSourceOrTheBindingEnds) {
    Bind('C', Volume(10, 0, 100));  // ten sectors and a fragment of an eleventh
    Bind('D', Volume(40, 0), 0, 8 * 512);
    struct Case {
        char letter;
        uint32_t first;
        uint16_t count;
        int result;
    };
    for (const Case c :
         {Case{'C', 9, 1, 0}, Case{'C', 10, 1, -1}, Case{'C', 9, 2, -1}, Case{'C', 0, 10, 0},
          Case{'C', 0xFFFFFFFF, 1, -1}, Case{'C', 0x7FFFFF, 0xFFFF, -1}, Case{'D', 7, 1, 0},
          Case{'D', 8, 1, -1}, Case{'D', 4, 8, -1}}) {
        int result = 0;
        ReadSectors(c.letter, c.first, c.count, result);
        EXPECT_EQ(result, c.result)
            << "drive " << c.letter << " sector " << c.first << " count " << c.count;
        std::vector<uint8_t> buffer(size_t{c.count} * 512);
        EXPECT_EQ(device.ReadScattered(c.letter, c.first, c.count, buffer.data()), c.result)
            << "scattered, drive " << c.letter << " sector " << c.first;
    }
}

TEST_F(RawDiskTest, PartitionBindingReadsAtItsOffset) {
    std::vector<uint8_t> image = CountingBytes(64 * 512);
    WriteFatBootSector(image, 16 * 512, 512, 9);
    Bind('E', image, 16 * 512, 32 * 512);
    int result = 0;
    const std::vector<uint8_t> got = ReadSectors('E', 2, 3, result);
    ASSERT_EQ(result, 0);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), image.begin() + 18 * 512));
    EXPECT_EQ(device.QueryFat('E'), FAT_QUERY_FAT16);  // its sectors-per-FAT 9, not the image's
}

// How many descriptors the process holds: a read path that opens one of its own shows here.
std::ptrdiff_t OpenDescriptors() {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator());
}

// Scattered reads give the same bytes at the binding's offset, through a descriptor of their
// own (whose advice against read-ahead leaves the other's alone), opened once.
TEST_F(RawDiskTest, ScatteredReadsGoThroughADescriptorOfTheirOwn) {
    std::vector<uint8_t> image = CountingBytes(64 * 512);
    WriteFatBootSector(image, 16 * 512, 512, 9);
    Bind('E', image, 16 * 512, 32 * 512);
    int result = 0;
    ReadSectors('E', 1, 1, result);
    const auto before = OpenDescriptors();
    for (const uint32_t first : {20u, 2u, 9u}) {
        std::vector<uint8_t> got(3 * 512);
        ASSERT_EQ(device.ReadScattered('E', first, 3, got.data()), 0);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), image.begin() + (16 + first) * 512))
            << first;
    }
    EXPECT_EQ(OpenDescriptors(), before + 1);
}

// Whether the kernel holds all of `path` in its page cache after it was read once or written
// back and dropped; nullopt where the kernel does not tell.
std::optional<bool> CachedAfter(const std::string& path, bool drop) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    const auto size = static_cast<size_t>(lseek(fd, 0, SEEK_END));
    std::vector<uint8_t> bytes(size);
    const bool read = pread(fd, bytes.data(), size, 0) == static_cast<ssize_t>(size);
    if (drop) {
        fdatasync(fd);
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    }
    close(fd);
    SourceFile file;
    if (!read || file.Open(path) != 0) return std::nullopt;
    if (!drop && !file.InPageCache(0, size)) return std::nullopt;
    return file.InPageCache(0, size);
}

// A request that lies in the page cache already gives its reader the parts it looks at and
// leaves the rest of the buffer alone (a copy of the bytes between far pieces is what warm
// listings spent their time on); one that does not is read whole, in one request. The parts
// hold the same bytes either way, and the drive is asked for the whole request either way.
TEST_F(RawDiskTest, AScatteredRequestInThePageCacheCopiesOnlyThePartsLookedAt) {
    std::vector<uint8_t> image = CountingBytes(64 * 512);
    WriteFatBootSector(image, 0, 512, 9);
    const std::string path = Bind('E', image);
    const std::vector<RequestPart> parts{{100, 50}, {3000, 600}};
    const auto inPart = [&](size_t i) {
        return std::any_of(parts.begin(), parts.end(), [i](const RequestPart& p) {
            return i >= p.offset && i < p.offset + p.length;
        });
    };
    for (const bool drop : {false, true}) {
        const std::optional<bool> cached = CachedAfter(path, drop);
        if (!cached) GTEST_SKIP() << "the kernel does not tell what its page cache holds";
        if (*cached == drop) continue;  // it kept the pages it was asked to drop
        std::vector<uint8_t> got(16 * 512, 0xEE);
        ASSERT_EQ(device.ReadScattered('E', 8, 16, got.data(), parts), 0);
        size_t copied = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            const bool same = got[i] == image[8 * 512 + i];
            if (inPart(i) || drop) {
                ASSERT_TRUE(same) << "byte " << i << (drop ? ", read from the disk" : "");
            } else {
                copied += got[i] != 0xEE ? 1 : 0;
            }
        }
        EXPECT_EQ(copied, 0u) << "bytes outside the parts copied from the page cache";
        const std::vector<ReadExtents::Range>& asked = device.Asked('E')->Ranges();
        EXPECT_NE(std::find(asked.begin(), asked.end(), ReadExtents::Range{8 * 512, 24 * 512}),
                  asked.end());
    }
}

// A recovery's short runs go where no read-ahead follows them; its long ones keep it.
TEST_F(RawDiskTest, SalvagingReadsOfShortRunsGoThroughTheScatteredDescriptor) {
    constexpr uint32_t kLong = RawDiskDevice::SALVAGING_SCATTERED_BYTES / 512;
    std::vector<uint8_t> image = CountingBytes((kLong + 64) * 512);
    WriteFatBootSector(image, 0, 512, 9);
    Bind('E', image);
    int result = 0;
    ReadSectors('E', 1, 1, result);
    const auto before = OpenDescriptors();
    std::vector<uint8_t> got(size_t{kLong} * 512);
    SalvagedRead salvaged;
    ASSERT_EQ(device.ReadSalvaging('E', 8, kLong, got.data(), salvaged), kLong);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), image.begin() + 8 * 512));
    EXPECT_EQ(OpenDescriptors(), before) << "a long run";
    ASSERT_EQ(device.ReadSalvaging('E', 40, 3, got.data(), salvaged), 3u);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 3 * 512, image.begin() + 40 * 512));
    EXPECT_EQ(OpenDescriptors(), before + 1) << "a short run";
}

TEST_F(RawDiskTest, QueryTellsFat32FromTheSixteenBitFatSize) {
    struct Case {
        const char* name;
        uint16_t sectorsPerFat16;
        int result;
    };
    for (const Case c : {Case{"FAT16", 0x0120, FAT_QUERY_FAT16}, Case{"FAT32", 0, FAT_QUERY_FAT32},
                         Case{"one sector", 1, FAT_QUERY_FAT16}}) {
        std::vector<uint8_t> image(4 * 512);
        WriteFatBootSector(image, 0, 512, c.sectorsPerFat16);
        Bind('C', image);
        RawDiskDevice fresh(table);
        EXPECT_EQ(fresh.QueryFat('C'), c.result) << c.name;
    }
}

TEST_F(RawDiskTest, QueryFailsWhenSectorZeroCannotBeRead) {
    Bind('C', {});
    Bind('D', std::vector<uint8_t>(300));
    const std::string gone = Bind('E', Volume(4, 0));
    std::remove(gone.c_str());
    EXPECT_EQ(device.QueryFat('C'), FAT_QUERY_FAILED);
    EXPECT_EQ(device.QueryFat('D'), FAT_QUERY_FAILED);
    EXPECT_EQ(device.QueryFat('E'), FAT_QUERY_FAILED);
    EXPECT_EQ(device.QueryFat('F'), FAT_QUERY_FAILED);  // F: unbound
}

TEST_F(RawDiskTest, SectorSizeComesFromTheBootSectorOrDefaultsTo512) {
    struct Case {
        char letter;
        uint16_t bytesPerSector;
        uint32_t expected;
    };
    for (const Case c :
         {Case{'C', 4096, 4096}, Case{'D', 2048, 2048}, Case{'E', 1024, 1024}, Case{'F', 512, 512},
          Case{'G', 0, 512}, Case{'H', 8192, 512}, Case{'I', 3000, 512}}) {
        std::vector<uint8_t> image = CountingBytes(4 * 4096);
        WriteFatBootSector(image, 0, c.bytesPerSector, 16);
        Bind(c.letter, image);
        EXPECT_EQ(device.SectorSize(c.letter), c.expected) << c.bytesPerSector;
    }
    std::vector<uint8_t> buffer(4096);
    ASSERT_EQ(device.Read('C', 1, 1, buffer.data()), 0);
    const std::vector<uint8_t> image = CountingBytes(4 * 4096);
    EXPECT_EQ(0, std::memcmp(buffer.data(), image.data() + 4096, 4096));
    EXPECT_EQ(device.Read('C', 4, 1, buffer.data()), -1);
    EXPECT_EQ(device.SectorSize('Z'), 0u);
}

// An exFAT volume keeps its sector size as a shift where FAT has its parameter block: a card
// of 512-byte sectors behind a bridge that shows 4096-byte ones is read in its own sectors.
TEST_F(RawDiskTest, AnExfatVolumesSectorSizeComesFromItsShift) {
    for (const auto& [letter, shift] : {std::pair{'C', 9}, std::pair{'D', 12}}) {
        std::vector<uint8_t> image(4 * 4096, 0);
        std::memcpy(image.data() + 3, "EXFAT   ", 8);
        image[0x6C] = static_cast<uint8_t>(shift);
        Bind(letter, image);
        EXPECT_EQ(device.SectorSize(letter), 1u << shift);
    }
}

TEST_F(RawDiskTest, LockNeedsAReadableSource) {
    const std::string gone = Bind('C', Volume(4, 0));
    std::remove(gone.c_str());
    EXPECT_EQ(device.Lock('C'), ENOENT);
    EXPECT_NE(device.Lock('D'), 0);  // D: unbound
    Bind('E', Volume(4, 0));
    EXPECT_EQ(device.Lock('E'), 0);
    device.Unlock('E');
    device.Unlock('D');
}

// A read past the page cache hands out the bytes asked for at any place and size, on a file
// system that takes O_DIRECT at its own alignment and on one that may refuse it (tmpfs).
TEST(SourceFile, ReadsPastTheCacheAnywhereOnAnyFileSystem) {
    TempDir dir;
    const std::vector<uint8_t> bytes = CountingBytes(64 * 1024 + 300);
    for (const std::string& path : {dir / "disk.img", std::string("/dev/shm/varnel-pastcache-") +
                                                          std::to_string(getpid()) + ".img"}) {
        SCOPED_TRACE(path);
        WriteFile(path, bytes);
        SourceFile file;
        ASSERT_EQ(file.Open(path), 0);
        for (const auto& [offset, size] : {std::pair<uint64_t, size_t>{0, 512},
                                           {700, 100},
                                           {4096 * 3 + 5, 9000},
                                           {64 * 1024, 300}}) {
            std::vector<uint8_t> got(size, 0xCC);
            ASSERT_EQ(file.ReadPastCache(offset, size, got.data()), 0) << offset;
            EXPECT_TRUE(
                std::equal(got.begin(), got.end(), bytes.begin() + static_cast<long>(offset)))
                << offset;
        }
        std::vector<uint8_t> past(512);
        EXPECT_EQ(file.ReadPastCache(bytes.size(), past.size(), past.data()), ENODATA);
        std::filesystem::remove(path);
    }
}

// A source opened by someone else is taken on Varnel's terms only: read-only, a file or a
// block device.
TEST(SourceFile, AdoptsReadOnlyDescriptorsOfFilesAndDevicesOnly) {
    TempDir dir;
    const std::string path = dir / "card.img";
    WriteFile(path, CountingBytes(1024));
    // The directory is opened read-only, so it passes the access check and is refused for its
    // kind. The read-write file is refused for how it was opened, even though it could be read.
    const struct {
        const char* what;
        int fd;
        int error;
    } cases[] = {
        {"read-only file", open(path.c_str(), O_RDONLY), 0},
        {"read-write file", open(path.c_str(), O_RDWR), EACCES},
        {"write-only file", open(path.c_str(), O_WRONLY), EACCES},
        {"directory", open(dir.path().c_str(), O_RDONLY | O_DIRECTORY), ENODEV},
        {"closed descriptor", 1000000, EBADF},
    };
    for (const auto& c : cases) {
        SourceFile file;
        EXPECT_EQ(file.Adopt(c.fd), c.error) << c.what;
        EXPECT_EQ(file.IsOpen(), c.error == 0) << c.what;
        if (c.error != 0) {
            // A refused descriptor must be closed by Adopt, because the caller has handed it over
            // and keeps no other owner for it. F_GETFD fails only on a descriptor that is not
            // open.
            EXPECT_EQ(fcntl(c.fd, F_GETFD), -1) << c.what << ": left open";
        }
    }
}

// A drive whose source was handed over as a descriptor reads through it, never through its
// path, and keeps reading after the handed descriptor's owner is gone.
TEST_F(RawDiskTest, AGrantedDriveReadsThroughItsDescriptor) {
    const std::vector<uint8_t> bytes = Volume(8, 3);
    const std::string path = Bind('C', bytes);
    SourceFile opened;
    ASSERT_EQ(opened.Adopt(open(path.c_str(), O_RDONLY)), 0);
    std::string error;
    table.drives['C' - 'A'].sourcePath = "/dev/varnel-no-such-device";
    ASSERT_EQ(table.BindGranted('C', std::move(opened), error), std::vector<char>{'C'}) << error;
    std::remove(path.c_str());  // the path is not what is read
    EXPECT_EQ(table.Find('C')->sourcePath, "/dev/varnel-no-such-device");
    EXPECT_EQ(device.Lock('C'), 0);
    int result = -1;
    EXPECT_EQ(ReadSectors('C', 1, 7, result),
              std::vector<uint8_t>(bytes.begin() + 512, bytes.end()));
    EXPECT_EQ(result, 0);
    device.Unlock('C');
}

TEST_F(RawDiskTest, AGrantThatHoldsNoFatVolumeLeavesTheDriveAsItWas) {
    Bind('C', Volume(8, 3));
    // A mark set beforehand: a refused grant that reset the binding would wipe it.
    table.drives['C' - 'A'].openError = EACCES;
    const std::string other = dir / "linux.img";
    std::vector<uint8_t> linux(4096 * 512, 0);
    // The image has a valid partition entry, but of the Linux type, and no FAT boot sector
    // anywhere, so there is nothing to bind.
    WriteMbrEntry(linux, 0, 0, MBR_TYPE_LINUX, 64, 2048);
    WriteFile(other, linux);
    SourceFile opened;
    ASSERT_EQ(opened.Adopt(open(other.c_str(), O_RDONLY)), 0);
    std::string error;
    EXPECT_TRUE(table.BindGranted('C', std::move(opened), error).empty());
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(table.Find('C')->openError, EACCES);
    EXPECT_FALSE(table.Find('C')->granted);
}

// The first block device that this machine has mounted read-write, if any.
std::string MountedReadWriteDevice() {
    std::ifstream in("/proc/self/mounts");
    // Sources such as tmpfs have no device path and are skipped. The stat call is needed as well,
    // since a listed /dev path may not exist here, for example inside a container.
    for (const MountEntry& mount : ParseMounts(in)) {
        struct stat st {};
        if (mount.readWrite && mount.source.starts_with("/dev/") &&
            stat(mount.source.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
            return mount.source;
        }
    }
    return "";
}

TEST_F(RawDiskTest, LockRefusesADeviceMountedReadWrite) {
    const std::string mounted = MountedReadWriteDevice();
    if (mounted.empty()) GTEST_SKIP() << "no block device mounted read-write here";
    struct stat st {};
    ASSERT_EQ(stat(mounted.c_str(), &st), 0);
    EXPECT_TRUE(AnyMountedReadWrite({st.st_rdev})) << mounted;
    EXPECT_FALSE(AnyMountedReadWrite({makedev(0, 0)}));
    DriveBinding& binding = table.drives['M' - 'A'];
    binding.letter = 'M';
    binding.sourcePath = mounted;
    binding.blockDevice = true;
    EXPECT_EQ(device.Lock('M'), EBUSY) << mounted;
}

// A volume in memory whose reads can be made to fail, behind a cache.
struct CachedMemory {
    // The cache's read function captures this object's address, so a CachedMemory must stay where
    // it was built: a copy's cache would go on reading the original.
    explicit CachedMemory(size_t size, size_t maxBytes = SectorCache::DEFAULT_MAX_BYTES)
        : bytes(CountingBytes(size)),
          cache(
              [this](uint64_t offset, size_t n, uint8_t* out) { return ReadDisk(offset, n, out); },
              maxBytes) {}

    bool ReadDisk(uint64_t offset, size_t n, uint8_t* out) {
        // Counted before any check, so failed attempts count as disk reads too.
        ++diskReads;
        if (onRead) onRead(offset, n);
        // Testing the offset first keeps the subtraction from wrapping below zero, and subtracting
        // avoids an overflow in offset + n. A request reaching past the end fails whole, with
        // nothing copied.
        if (offset > bytes.size() || bytes.size() - offset < n) return false;
        for (const uint64_t bad : badBytes) {
            if (bad >= offset && bad < offset + n) return false;
        }
        std::memcpy(out, bytes.data() + offset, n);
        return true;
    }

    bool Read(uint64_t offset, size_t n, std::vector<uint8_t>& out) {
        // The filler replaces what an earlier call left in the buffer, so a read that reports
        // success without writing does not match by accident.
        out.assign(n, 0xCC);
        return cache.Read(offset, n, out.data());
    }

    // Compares with the bytes as they are now, not as they were when read, which is how a test
    // notices a stale copy. The range must lie inside the volume.
    bool Matches(uint64_t offset, const std::vector<uint8_t>& got) const {
        return std::equal(got.begin(), got.end(), bytes.begin() + static_cast<long>(offset));
    }

    std::vector<uint8_t> bytes;
    // Absolute offsets; a request that covers one of them fails as a whole.
    std::set<uint64_t> badBytes;
    int diskReads = 0;
    std::function<void(uint64_t, size_t)> onRead;
    SectorCache cache;
};

TEST(SectorCache, HandsOutTheDisksBytesAndReadsEachRequestOnce) {
    CachedMemory volume(1 << 20);
    std::vector<uint8_t> got;
    // Sectors, clusters, a request inside an earlier one, one overlapping two earlier ones.
    const std::vector<std::pair<uint64_t, size_t>> requests = {
        {512, 512}, {8192, 4096}, {9216, 512}, {4096, 8192}, {1024, 2048}, {(1 << 20) - 512, 512}};
    for (const auto& [offset, size] : requests) {
        ASSERT_TRUE(volume.Read(offset, size, got)) << offset;
        EXPECT_TRUE(volume.Matches(offset, got)) << offset;
    }
    // How many reads the first pass took is left open; what counts is that the second adds none,
    // not even for the overlapping requests.
    const int reads = volume.diskReads;
    for (const auto& [offset, size] : requests) {
        ASSERT_TRUE(volume.Read(offset, size, got)) << offset;
        EXPECT_TRUE(volume.Matches(offset, got)) << offset;
    }
    EXPECT_EQ(volume.diskReads, reads);
}

TEST(SectorCache, ReadsOnlyWhatWasAskedFor) {
    CachedMemory volume(1 << 20);
    std::vector<uint8_t> got;
    size_t largest = 0;
    volume.onRead = [&largest](uint64_t, size_t n) { largest = std::max(largest, n); };
    // Fifteen clusters in a row are the pattern that would invite reading ahead; a largest disk
    // read of 4096 shows that none happens.
    for (uint64_t offset = 4096; offset < 65536; offset += 4096) {
        ASSERT_TRUE(volume.Read(offset, 4096, got));
        EXPECT_TRUE(volume.Matches(offset, got));
    }
    EXPECT_EQ(largest, 4096u);
}

TEST(SectorCache, LargeReadsGoAroundTheCache) {
    const size_t large = SectorCache::DIRECT_READ_BYTES;
    CachedMemory volume(4 * large);
    std::vector<uint8_t> got;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(volume.Read(large, large, got));
        EXPECT_TRUE(volume.Matches(large, got));
    }
    EXPECT_EQ(volume.diskReads, 2);
    // Direct reads of any size keep nothing either.
    for (int round = 0; round < 2; ++round) {
        got.assign(512, 0);
        ASSERT_TRUE(volume.cache.ReadDirect(4096, 512, got.data()));
        EXPECT_TRUE(volume.Matches(4096, got));
    }
    EXPECT_EQ(volume.diskReads, 4);
    volume.badBytes = {large + 7};
    EXPECT_FALSE(volume.cache.ReadDirect(large, large, got.data()));
    // The same range was read successfully at the start of this test, so a kept copy would have
    // made this succeed.
    EXPECT_FALSE(volume.Read(large, large, got));
}

TEST(SectorCache, FailedReadStaysFailed) {
    CachedMemory volume(256 * 1024 + 512);
    // Byte 5000 past 65536 lies in the sector that covers 4608 to 5119.
    volume.badBytes = {65536 + 5000};
    std::vector<uint8_t> got;
    // The bad sector fails every time; its neighbours still read.
    EXPECT_FALSE(volume.Read(65536 + 4608, 512, got));
    EXPECT_FALSE(volume.Read(65536 + 4608, 512, got));
    // This larger request covers the bad byte and fails, but must not spoil the good sector inside
    // it that is read next.
    EXPECT_FALSE(volume.Read(65536, 8192, got));
    ASSERT_TRUE(volume.Read(65536 + 512, 512, got));
    EXPECT_TRUE(volume.Matches(65536 + 512, got));
    // Past the end: nothing is invented for the missing bytes.
    EXPECT_FALSE(volume.Read(256 * 1024, 1024, got));
    // The volume ends 512 bytes after 256 KiB, so this last sector reads although the 1024 bytes
    // asked for just before did not.
    EXPECT_TRUE(volume.Read(256 * 1024, 512, got));
    EXPECT_TRUE(volume.Matches(256 * 1024, got));
}

// A failed read is asked once more of the reread, which the device answers sector by sector:
// the request that only shared a page with a bad sector is then read and kept.
TEST(SectorCache, AFailedReadIsAskedOnceMoreOfTheReread) {
    CachedMemory volume(64 * 1024);
    const uint64_t bad = 8192 + 1536;  // the fourth sector of the page at 8192
    std::vector<uint64_t> reread;
    SectorCache cache(
        [&volume, bad](uint64_t offset, size_t n, uint8_t* out) {  // whole pages, as a cache
            const uint64_t page = offset / 4096 * 4096;
            if (bad >= page && bad < (offset + n + 4095) / 4096 * 4096) return false;
            return volume.ReadDisk(offset, n, out);
        },
        SectorCache::DEFAULT_MAX_BYTES,
        [&volume, &reread, bad](uint64_t offset, size_t n, uint8_t* out) {
            reread.push_back(offset);
            return (bad < offset || bad >= offset + n) && volume.ReadDisk(offset, n, out);
        });
    std::vector<uint8_t> got(512);
    for (const uint64_t offset : {uint64_t{0}, uint64_t{8192}, uint64_t{8192}}) {
        ASSERT_TRUE(cache.Read(offset, 512, got.data())) << offset;
        EXPECT_TRUE(volume.Matches(offset, got)) << offset;
    }
    EXPECT_FALSE(cache.Read(bad, 512, got.data()));
    EXPECT_FALSE(cache.ReadDirect(8192, 512, got.data()));  // file data: salvaged elsewhere
    // The sector beside the bad one once (then kept), and the bad one.
    EXPECT_EQ(reread, (std::vector<uint64_t>{8192, bad}));
}

TEST(SectorCache, StaysWithinItsBoundAndStillReadsRight) {
    const size_t cluster = 32 * 1024;
    CachedMemory volume(16 * cluster, 2 * cluster);
    std::vector<uint8_t> got;
    for (int round = 0; round < 2; ++round) {
        // The reads are shifted by one sector, so a sixteenth would end 512 bytes past the volume.
        // By the time the second round returns to an index, the bound of two clusters has pushed
        // its bytes out, and all are read again: 2 * 15 = 30.
        for (uint64_t index = 0; index < 15; ++index) {
            const uint64_t offset = index * cluster + 512;
            ASSERT_TRUE(volume.Read(offset, cluster, got));
            EXPECT_TRUE(volume.Matches(offset, got));
        }
    }
    EXPECT_EQ(volume.diskReads, 30);  // two clusters kept, fifteen read in turn
}

TEST(SectorCache, ChangedBootSectorDropsWhatWasCached) {
    CachedMemory volume(256 * 1024);
    std::vector<uint8_t> got;
    ASSERT_TRUE(volume.Read(0, 512, got));
    ASSERT_TRUE(volume.Read(4096, 512, got));
    // Another medium in the drive.
    std::iota(volume.bytes.begin(), volume.bytes.end(), uint8_t{77});
    ASSERT_TRUE(volume.Read(4096, 512, got));
    EXPECT_FALSE(volume.Matches(4096, got));  // still the old medium: nothing told the cache
    // Sector 0 is read from the disk again although it was read before. Finding it changed is what
    // makes the cache drop the rest, so the order matters: the read of 4096 gets new bytes only
    // after this one.
    ASSERT_TRUE(volume.Read(0, 512, got));
    EXPECT_TRUE(volume.Matches(0, got));
    ASSERT_TRUE(volume.Read(4096, 512, got));
    EXPECT_TRUE(volume.Matches(4096, got));
}

}  // namespace
