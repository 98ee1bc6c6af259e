/*
 * Checks how disk images and block devices become lettered drives, and how their types, positions
 * and identities are worked out. The table tests share a fixture that writes a sparse image to a
 * temporary directory, binds it and compares the letters handed out; since a table fills up as it
 * goes, the order of the Bind calls decides each result. Tests that look up devices build a small
 * sysfs tree and pass its root, so they don't depend on the machine. To play a second run of the
 * program, one table's identities are given to another before that one binds anything.
 */
#include "volume/DriveTable.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixtures/FakeSysfs.h"
#include "fixtures/PartitionTableBytes.h"
#include "fixtures/TempDir.h"
#include "volume/BlockDevices.h"
#include "volume/DriveIdentity.h"

namespace {

// 2880 sectors of 512 bytes, a 1.44 MB floppy.
constexpr uint64_t kFloppyBytes = 1474560;
constexpr uint64_t kMiB = 1024 * 1024;

// GoogleTest creates a new fixture for each test, so each starts with an empty table and
// directory, and letters taken in one test don't shift those of another.
class DriveTableTest : public ::testing::Test {
  protected:
    // An image of `size` bytes (sparse) starting with `start`.
    std::string Image(const std::string& name, uint64_t size,
                      const std::vector<uint8_t>& start = {}) {
        const std::string path = dir / name;
        {
            // The inner block closes the stream before the file is resized. Otherwise `start`
            // could still sit in the buffer, and writing it later might change the length again.
            // Growing the file fills the rest with zeros.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(start.data()),
                      static_cast<std::streamsize>(start.size()));
        }
        std::filesystem::resize_file(path, size);
        return path;
    }

    // The media byte doesn't choose between floppy and disk letters: images of plain zeros get A
    // as well when they are small enough.
    std::string FatImage(const std::string& name, uint64_t size, uint8_t media = 0xF0) {
        std::vector<uint8_t> boot;
        WriteFatBootSector(boot, 0, 512, 9, media);
        return Image(name, size, boot);
    }

    // Letter 0 lets the table choose. The result has one letter for each volume bound and is empty
    // when the source is refused. `error` is cleared first, so a test can't take an earlier
    // message for the one of this call.
    std::vector<char> Bind(const std::string& path, char letter = 0) {
        error.clear();
        return table.BindSource(path, letter, error);
    }

    TempDir dir;
    DriveTable table;
    std::string error;
};

// Small images try A and B first, larger ones begin at C. Here the disk takes C, the floppies A
// and B, and the third floppy goes to D because C is in use. One file may be bound several times,
// each time under a new letter.
TEST_F(DriveTableTest, FloppyImagesTakeAAndBThenTheRest) {
    const std::string floppy = FatImage("floppy.img", kFloppyBytes);
    const std::string disk = FatImage("disk.img", 64 * kMiB, 0xF8);
    EXPECT_EQ(Bind(disk), std::vector<char>{'C'});
    EXPECT_EQ(Bind(floppy), std::vector<char>{'A'});
    EXPECT_EQ(Bind(floppy), std::vector<char>{'B'});
    EXPECT_EQ(Bind(floppy), std::vector<char>{'D'});
    EXPECT_EQ(Bind(disk), std::vector<char>{'E'});
    // With A to E taken, both kinds of drive get the same next letter.
    EXPECT_EQ(table.NextFreeLetter(true), 'F');
    EXPECT_EQ(table.NextFreeLetter(false), 'F');

    const DriveBinding* a = table.Find('A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->sourcePath, floppy);
    EXPECT_EQ(a->partition, 0);
    EXPECT_EQ(a->offset, 0u);
    EXPECT_FALSE(a->blockDevice);
    EXPECT_TRUE(a->removable);
    EXPECT_EQ(table.GetDriveType('A'), DRIVE_REMOVABLE);
    EXPECT_EQ(table.GetDriveType('C'), DRIVE_FIXED);
    EXPECT_EQ(table.GetDriveType('F'), DRIVE_NO_ROOT_DIR);
    // `@` comes just before `A` in ASCII, so this asks with a character outside the range, where
    // an unchecked index would be -1.
    EXPECT_EQ(table.GetDriveType('@'), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(table.Bound().size(), 5u);
    // The list is in order of letters, not of binding: C was bound first.
    EXPECT_EQ(table.Bound().front().letter, 'A');
}

// The limit itself still counts as a floppy; one sector more makes the image a fixed disk, which
// starts at C.
TEST_F(DriveTableTest, FloppySizeEndsAtTheLargestFloppy) {
    EXPECT_EQ(Bind(Image("288.img", FLOPPY_IMAGE_MAX_BYTES)), std::vector<char>{'A'});
    EXPECT_EQ(Bind(Image("bigger.img", FLOPPY_IMAGE_MAX_BYTES + 512)), std::vector<char>{'C'});
    EXPECT_EQ(table.GetDriveType('C'), DRIVE_FIXED);
}

// A lower-case letter is accepted as its capital. A letter in use is refused with an error that
// names it, and the first binding stays as it was. A given letter doesn't change the type: the
// small image on Z is still removable.
TEST_F(DriveTableTest, GivenLetterIsUsedOrRefused) {
    const std::string disk = FatImage("disk.img", 8 * kMiB);
    EXPECT_EQ(Bind(disk, 'q'), std::vector<char>{'Q'});
    EXPECT_TRUE(Bind(disk, 'Q').empty());
    EXPECT_NE(error.find("Q:"), std::string::npos) << error;
    EXPECT_EQ(table.Find('Q')->sourcePath, disk);
    EXPECT_TRUE(Bind(disk, '1').empty());
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Bind(FatImage("floppy.img", kFloppyBytes), 'Z'), std::vector<char>{'Z'});
    EXPECT_EQ(table.GetDriveType('Z'), DRIVE_REMOVABLE);
}

TEST_F(DriveTableTest, UnreadableSourcesAreRefused) {
    // A path that doesn't exist, a directory and a character device: only regular files and block
    // devices can be drives.
    for (const std::string& path :
         {dir / "missing.img", dir.path().string(), std::string("/dev/null")}) {
        EXPECT_TRUE(Bind(path).empty()) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
    // A named pipe would block an ordinary open until someone writes to it.
    const std::string pipe = dir / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_TRUE(Bind(pipe).empty());
    EXPECT_NE(error.find("neither a disk image nor a block device"), std::string::npos) << error;
    // None of the refusals may leave a half-made binding behind.
    EXPECT_TRUE(table.Bound().empty());
}

// C to Z are 24 letters, after which a fixed disk has none left although A and B are free; those
// are offered to floppies only. NextFreeLetter answers 0 for none.
TEST_F(DriveTableTest, NoFreeLetterIsAnError) {
    const std::string disk = Image("disk.img", 8 * kMiB);
    for (char letter = 'C'; letter <= 'Z'; ++letter)
        ASSERT_EQ(Bind(disk), std::vector<char>{letter});
    EXPECT_TRUE(Bind(disk).empty());
    EXPECT_NE(error.find("No free drive letter"), std::string::npos) << error;
    EXPECT_EQ(table.NextFreeLetter(false), 0);
    EXPECT_EQ(table.NextFreeLetter(true), 'A');
}

// Unreadable contents don't stop the binding; they show only as an empty file system name. That
// way a damaged card can still be chosen. The size alone gives the letters: 4 MiB is too large for
// a floppy, 0 bytes is not.
TEST_F(DriveTableTest, SourceWithoutTableIsBoundEvenWhenDamaged) {
    EXPECT_EQ(Bind(Image("zeros.img", 4 * kMiB)), std::vector<char>{'C'});
    EXPECT_EQ(Bind(Image("empty.img", 0)), std::vector<char>{'A'});
    EXPECT_EQ(table.GetFileSystemName('C'), "");
    EXPECT_EQ(table.GetFileSystemName('A'), "");
}

TEST_F(DriveTableTest, FileSystemNameNeedsSignatureAndMediaByte) {
    struct Case {
        const char* name;
        uint8_t media;
        bool signature;
        const char* expected;
    };
    char letter = 'C';
    // Each row is bound without naming a letter and so takes the next one, which `letter` follows.
    // The binding must succeed even in the rows that yield no name.
    for (const Case c :
         {Case{"fixed disk", 0xF8, true, "FAT"}, Case{"floppy", 0xF0, true, "FAT"},
          Case{"media below 0xF0", 0xEF, true, ""}, Case{"no signature", 0xF8, false, ""}}) {
        std::vector<uint8_t> boot;
        WriteFatBootSector(boot, 0, 512, 9, c.media);
        // Byte 511 is the second half of the 55 AA signature; without it the sector isn't taken
        // for a FAT boot sector, however plausible the rest is.
        if (!c.signature) boot[511] = 0;
        ASSERT_EQ(Bind(Image(std::string(c.name) + ".img", 4 * kMiB, boot)),
                  std::vector<char>{letter});
        EXPECT_EQ(table.GetFileSystemName(letter), c.expected) << c.name;
        ++letter;
    }
    EXPECT_EQ(table.GetFileSystemName('Y'), "");
}

// The requested letter goes to the first FAT partition only; the next one gets the first free
// letter, so E is followed by C. Partition numbers count table slots from 1, including the skipped
// Linux one, which is why the second drive is partition 3. Offsets and lengths are kept in bytes:
// sector 64 is byte 32,768.
TEST_F(DriveTableTest, EachFatPartitionOfAnMbrIsADrive) {
    std::vector<uint8_t> image;
    WriteMbrEntry(image, 0, 0, MBR_TYPE_FAT16, 64, 2048);
    WriteMbrEntry(image, 0, 1, MBR_TYPE_LINUX, 2112, 2048);
    WriteMbrEntry(image, 0, 2, MBR_TYPE_FAT32_LBA, 4160, 4096);
    WriteFatBootSector(image, 64 * 512, 512, 8, 0xF8);
    WriteFatBootSector(image, 4160 * 512, 512, 0, 0xF8);
    const std::string path = Image("mbr.img", 8 * kMiB, image);
    EXPECT_EQ(Bind(path, 'E'), (std::vector<char>{'E', 'C'}));
    const DriveBinding* first = table.Find('E');
    const DriveBinding* second = table.Find('C');
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->partition, 1);
    EXPECT_EQ(first->offset, 64u * 512);
    EXPECT_EQ(first->length, 2048u * 512);
    EXPECT_EQ(second->partition, 3);
    EXPECT_EQ(second->offset, 4160u * 512);
    EXPECT_EQ(second->length, 4096u * 512);
    EXPECT_EQ(table.GetFileSystemName('C'), "FAT");
    EXPECT_EQ(table.GetDriveType('C'), DRIVE_FIXED);
}

// The size is that of a floppy, yet the partition table makes it a fixed disk. No boot sector is
// written inside the partition, so the FAT type in the table is enough to bind it.
TEST_F(DriveTableTest, SmallImageWithATableIsNoFloppy) {
    std::vector<uint8_t> image;
    WriteMbrEntry(image, 0, 0, MBR_TYPE_FAT16, 1, 2000);
    EXPECT_EQ(Bind(Image("small-mbr.img", kFloppyBytes, image)), std::vector<char>{'C'});
    EXPECT_FALSE(table.Find('C')->removable);
}

// A FAT partition under a Linux type is a drive, after the partitions typed FAT: they keep the
// letters they had before.
TEST_F(DriveTableTest, APartitionTypedFatTakesTheFirstLetter) {
    std::vector<uint8_t> image;
    WriteMbrEntry(image, 0, 0, MBR_TYPE_LINUX, 64, 2048);
    WriteMbrEntry(image, 0, 1, MBR_TYPE_FAT32_LBA, 2112, 2048);
    WriteFatBootSector(image, 64 * 512, 512, 8, 0xF8);
    WriteFatBootSector(image, 2112 * 512, 512, 8, 0xF8);
    EXPECT_EQ(Bind(Image("linux-first.img", 4 * kMiB, image)), (std::vector<char>{'C', 'D'}));
    ASSERT_TRUE(table.Find('C') && table.Find('D'));
    // The partition typed FAT comes first although it lies second in the table, while each drive
    // keeps its own slot number.
    EXPECT_EQ(table.Find('C')->partition, 2);
    EXPECT_EQ(table.Find('D')->partition, 1);
}

// Unlike in the test above, there is no FAT boot sector at the start of the Linux partition, so
// nothing is left to bind and the source is refused as a whole.
TEST_F(DriveTableTest, TableWithoutFatPartitionIsAnError) {
    std::vector<uint8_t> image;
    WriteMbrEntry(image, 0, 0, MBR_TYPE_LINUX, 64, 2048);
    const std::string path = Image("linux.img", 4 * kMiB, image);
    EXPECT_TRUE(Bind(path).empty());
    EXPECT_NE(error.find("without a FAT partition"), std::string::npos) << error;
}

TEST_F(DriveTableTest, NotEnoughLettersForAllPartitionsBindsNone) {
    std::vector<uint8_t> image;
    WriteMbrEntry(image, 0, 0, MBR_TYPE_FAT16, 64, 64);
    WriteMbrEntry(image, 0, 1, MBR_TYPE_FAT16, 128, 64);
    const std::string mbr = Image("mbr.img", 4 * kMiB, image);
    const std::string disk = Image("disk.img", 4 * kMiB);
    // The loop stops before Z, which leaves one letter for two partitions. Binding is all or
    // nothing, so Z must still be free afterwards.
    for (char letter = 'C'; letter < 'Z'; ++letter) ASSERT_FALSE(Bind(disk).empty());
    EXPECT_TRUE(Bind(mbr).empty());
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(table.Find('Z'), nullptr);
}

TEST_F(DriveTableTest, StartUpScanBindsBlockDevicesOnceEach) {
    // Whatever this machine has: only block devices, and a second scan finds nothing new.
    table.BindBlockDevices();
    // A copy, so that the second scan can't change what the count is compared with.
    const std::vector<DriveBinding> first = table.Bound();
    for (const DriveBinding& binding : first)
        EXPECT_TRUE(binding.blockDevice) << binding.sourcePath;
    table.BindBlockDevices();
    EXPECT_EQ(table.Bound().size(), first.size());
}

// A size of 0 drops the empty optical drive and loop0; the memory disks go despite their size;
// loop1 goes because no file backs it. sysfs writes a slash in a device name as `!`, so
// `cciss!c0d0` has to become /dev/cciss/c0d0. The expected list is in order of path, not of
// creation.
TEST(BlockDevices, ListLeavesOutWhatCannotHoldFat) {
    TempDir dir;
    const FakeSysfs sys(dir.path());
    sys.Device("sda", "1000000");
    sys.Device("sda1", "2048");
    sys.Device("sr0", "0");  // optical drive without a disc
    sys.Device("ram0", "8192");
    sys.Device("zram0", "8192");
    sys.Device("loop0", "0");
    sys.Device("loop1", "4096");  // no backing file: detached
    sys.Device("loop2", "4096");
    sys.Attribute("class/block/loop2/loop/backing_file", "/tmp/x.img");
    sys.Device("cciss!c0d0", "4096");
    std::vector<std::string> paths;
    for (const BlockDeviceEntry& entry : ListBlockDevices(dir.path().string())) {
        paths.push_back(entry.devicePath);
    }
    EXPECT_EQ(paths,
              (std::vector<std::string>{"/dev/cciss/c0d0", "/dev/loop2", "/dev/sda", "/dev/sda1"}));
}

TEST(BlockDevices, PartitionsKnowTheirDiskAndRemovability) {
    TempDir dir;
    const FakeSysfs sys(dir.path());
    const std::string disk = "devices/platform/usb/block/sdb";
    sys.Attribute(disk + "/dev", "8:16");
    sys.Attribute(disk + "/removable", "1");
    sys.Attribute(disk + "/sdb1/dev", "8:17");
    sys.Attribute(disk + "/sdb1/partition", "1");
    sys.Attribute(disk + "/sdb1/start", "2048");
    sys.Attribute(disk + "/sdb2/dev", "8:18");
    sys.Attribute(disk + "/sdb2/partition", "2");
    sys.Attribute(disk + "/sdb2/start", "4096");
    // The kernel maps a major:minor number to its device directory through these links. 8:17 gets
    // none, as PartitionsOf finds sdb1 by walking the disk's own directory.
    std::filesystem::create_directories(dir.path() / "dev/block");
    std::filesystem::create_directory_symlink(dir.path() / disk, dir.path() / "dev/block/8:16");
    std::filesystem::create_directory_symlink(dir.path() / disk / "sdb2",
                                              dir.path() / "dev/block/8:18");
    const std::string root = dir.path().string();

    const DiskPosition position = LocateOnDisk(makedev(8, 18), root);
    EXPECT_EQ(position.disk, makedev(8, 16));
    // `start` counts units of 512 bytes, so 4096 means an offset of 2 MiB.
    EXPECT_EQ(position.offset, 4096u * 512);
    EXPECT_EQ(position.partition, 2);
    EXPECT_EQ(LocateOnDisk(makedev(8, 16), root).disk, makedev(8, 16));
    EXPECT_EQ(LocateOnDisk(makedev(8, 16), root).offset, 0u);

    std::vector<int> numbers;
    for (const KernelPartition& p : PartitionsOf(makedev(8, 16), root)) {
        numbers.push_back(p.number);
        EXPECT_EQ(p.device, makedev(8, 16 + p.number));
    }
    // The order in which a directory is read isn't defined, so the numbers are sorted before the
    // comparison.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<int>{1, 2}));

    EXPECT_TRUE(IsRemovableDevice(makedev(8, 16), root));
    EXPECT_TRUE(IsRemovableDevice(makedev(8, 18), root));  // its disk's flag
    // A number without a link can't be looked up and counts as not removable.
    EXPECT_FALSE(IsRemovableDevice(makedev(8, 99), root));
}

// Six of the seven lines count; the last has too few fields and is dropped without spoiling the
// others. `\040` is the octal escape for a space. The option `rw` may stand anywhere in the list
// but must match as a whole, so `rwx` isn't writable.
TEST(BlockDevices, MountTableSourcesAndModes) {
    std::istringstream mounts(
        "/dev/sdb1 /media/card vfat rw,nosuid,relatime 0 0\n"
        "/dev/sdc1 /media/ro vfat ro,relatime 0 0\n"
        "/dev/disk\\040one /media/x vfat rw 0 0\n"
        "proc /proc proc rw,nosuid 0 0\n"
        "/dev/sdd1 /media/y vfat relatime,rw 0 0\n"
        "/dev/sde1 /media/z vfat rwx 0 0\n"
        "broken line\n");
    const std::vector<MountEntry> entries = ParseMounts(mounts);
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0].source, "/dev/sdb1");
    EXPECT_TRUE(entries[0].readWrite);
    EXPECT_FALSE(entries[1].readWrite);
    EXPECT_EQ(entries[2].source, "/dev/disk one");
    EXPECT_TRUE(entries[4].readWrite);
    EXPECT_FALSE(entries[5].readWrite);
}

// Both front ends read --drive through ParseDriveSpec.
TEST(DriveLetters, DriveSpecNamesAnAsciiLetterAndAPath) {
    // The first `=` separates letter and path, so a path may contain more of them: `Z=/a=b` gives
    // `/a=b`. Exactly one ASCII letter must stand before it; the accented one is two bytes in
    // UTF-8 and is refused.
    const struct {
        const char* spec;
        char letter;  // 0: refused
        const char* path;
    } cases[] = {
        {"E=card.img", 'E', "card.img"},
        {"e=card.img", 'E', "card.img"},
        {"Z=/a=b", 'Z', "/a=b"},
        {"E=", 0, ""},
        {"E:card.img", 0, ""},
        {"1=card.img", 0, ""},
        {"\xC3\xA9=card.img", 0, ""},
        {"=card.img", 0, ""},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        char letter = 0;
        std::string path;
        EXPECT_EQ(ParseDriveSpec(c.spec, letter, path), c.letter != 0) << c.spec;
        // For a refused spec only the return value is checked; what the two outputs hold then is
        // left open.
        if (c.letter == 0) continue;
        EXPECT_EQ(letter, c.letter) << c.spec;
        EXPECT_EQ(path, c.path) << c.spec;
    }
}

TEST(DriveLetters, IndicesMatchTheLetters) {
    EXPECT_EQ(DriveIndexOf('A'), 0);
    EXPECT_EQ(DriveIndexOf('Z'), DRIVE_LETTER_COUNT - 1);
    EXPECT_TRUE(IsDriveLetter('A') && IsDriveLetter('Z'));
    // `@` and `[` are the ASCII neighbours of `A` and `Z`. Lower case is no drive letter here, so
    // callers have to convert it first.
    EXPECT_FALSE(IsDriveLetter('@') || IsDriveLetter('[') || IsDriveLetter('a'));
}

}  // namespace

// A second run of the program: a table that knows the letters of the first.
TEST_F(DriveTableTest, ADriveKeepsItsLetterAcrossRunsAndNewOnesLeaveItFree) {
    const std::string first = FatImage("first.img", 8 * kMiB);
    const std::string second = FatImage("second.img", 8 * kMiB);
    const std::string third = FatImage("third.img", 8 * kMiB);
    EXPECT_EQ(Bind(first), std::vector<char>{'C'});
    EXPECT_EQ(Bind(second), std::vector<char>{'D'});
    EXPECT_EQ(Bind(third), std::vector<char>{'E'});

    DriveTable next;
    // Has to be set before the first BindSource, since a letter is chosen at the moment of
    // binding.
    next.earlierIdentities = table.IdentitiesToRemember();
    std::string ignored;
    // In another order, and with a newcomer first: each keeps its letter, the newcomer takes
    // one that no drive had.
    const std::string newcomer = FatImage("new.img", 8 * kMiB);
    // C, D and E are free in this table but belong to remembered volumes, so the newcomer is given
    // F.
    EXPECT_EQ(next.BindSource(newcomer, 0, ignored), std::vector<char>{'F'});
    EXPECT_EQ(next.BindSource(third, 0, ignored), std::vector<char>{'E'});
    EXPECT_EQ(next.BindSource(dir.path().string() + "/./first.img", 0, ignored),
              std::vector<char>{'C'});  // the same file by another spelling of its path
    // A letter given on the command line wins; the drive that had it then takes its own back.
    const std::string named = FatImage("named.img", 8 * kMiB);
    EXPECT_EQ(next.BindSource(named, 'D', ignored), std::vector<char>{'D'});
    // `second` had D, but D was just given to the named image and C, E and F are in use, so it
    // moves on to G.
    EXPECT_EQ(next.BindSource(second, 0, ignored), std::vector<char>{'G'});

    // What the next run gets: each letter's volume now; a volume that moved leaves its old one.
    const auto remembered = next.IdentitiesToRemember();
    for (const char letter : {'C', 'D', 'E', 'F', 'G'})
        EXPECT_EQ(remembered[DriveIndexOf(letter)], next.Find(letter)->identity) << letter;
    // The identity belongs to the volume and not to the letter: what was D in the first run is
    // remembered under G from now on.
    EXPECT_EQ(remembered[DriveIndexOf('G')], table.Find('D')->identity);
}

// The claims cover C to Y, so the first image gets Z, the only letter nobody had. After that a
// claim no longer holds a letter back, and the next image gets C, the first of them.
TEST_F(DriveTableTest, ClaimedLettersAreGivenAwayOnlyWhenNoOtherIsFree) {
    for (char letter = 'C'; letter <= 'Y'; ++letter)
        table.earlierIdentities[DriveIndexOf(letter)] = std::string("image gone ") + letter;
    const std::string disk = FatImage("disk.img", 8 * kMiB);
    EXPECT_EQ(Bind(disk), std::vector<char>{'Z'});
    EXPECT_EQ(Bind(disk), std::vector<char>{'C'});
}

// Both partitions lie in one file and have equal boot sectors, so neither path nor contents tell
// them apart. With one shared identity a later run couldn't give each its former letter.
TEST_F(DriveTableTest, EachPartitionOfAnImageHasItsOwnIdentity) {
    std::vector<uint8_t> image;
    WriteMbrEntry(image, 0, 0, MBR_TYPE_FAT16, 64, 2048);
    WriteMbrEntry(image, 0, 1, MBR_TYPE_FAT16, 2112, 2048);
    WriteFatBootSector(image, 64 * 512, 512, 8, 0xF8);
    WriteFatBootSector(image, 2112 * 512, 512, 8, 0xF8);
    const std::string disk = Image("two.img", 8 * kMiB, image);
    ASSERT_EQ(Bind(disk).size(), 2u);
    EXPECT_NE(table.Find('C')->identity, table.Find('D')->identity);
    EXPECT_NE(table.Find('C')->identity.find("two.img"), std::string::npos);
}

TEST(DriveIdentity, APartitionDeviceAndItsDiskAtItsOffsetAreOneVolume) {
    TempDir dir;
    const FakeSysfs sys(dir.path() / "sys");
    const std::string disk = "devices/platform/usb/block/sdb";
    sys.DeviceNumber(disk, "8:16");
    sys.Attribute(disk + "/size", "31116288");
    sys.Attribute(disk + "/device/model", "Cruzer Blade");
    sys.Attribute(disk + "/sdb1/partition", "1");
    sys.Attribute(disk + "/sdb1/start", "2048");
    sys.DeviceNumber(disk + "/sdb1", "8:17");
    const std::string root = (dir.path() / "sys").string();
    const std::string udev = (dir.path() / "udev").string();
    // Left empty at first, so no serial is known and the identity has to fall back on the model
    // name.
    std::filesystem::create_directories(udev);

    // sdb1 starts at sector 2048, which is byte 1,048,576. Asking for the partition at offset 0
    // and for the disk at that byte must therefore give the same text, while the disk at offset 0
    // is another volume.
    const std::string byModel = DeviceVolumeIdentity(makedev(8, 17), 0, root, udev);
    EXPECT_EQ(byModel, DeviceVolumeIdentity(makedev(8, 16), 2048 * 512, root, udev));
    EXPECT_NE(byModel, DeviceVolumeIdentity(makedev(8, 16), 0, root, udev));
    EXPECT_NE(byModel.find("Cruzer Blade"), std::string::npos) << byModel;
    // The serial, where udev knows it, tells two sticks of one model apart.
    std::ofstream(udev + "/b8:16") << "E:ID_SERIAL=SanDisk_Cruzer_4C53\n";
    EXPECT_EQ(DeviceVolumeIdentity(makedev(8, 17), 0, root, udev),
              "device serial SanDisk_Cruzer_4C53 at 1048576");
    // A device that sysfs doesn't know has no identity, and the result is empty.
    EXPECT_EQ(DeviceVolumeIdentity(makedev(9, 9), 0, root, udev), "");
}
