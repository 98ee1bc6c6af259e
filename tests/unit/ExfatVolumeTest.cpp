/*
 * Builds exFAT images in memory, damages or deletes parts of them, scans them as a drive and
 * checks what is listed, how it is rated and what recovery writes back. A test prepares an
 * ExfatImageBuilder completely before it constructs an ExfatScan, because the scan runs in that
 * constructor. After that it looks entries up by name, compares rating and reason text, and may
 * recover an entry into a temporary directory to compare its bytes with those it put in. The boot
 * region tests read the parsed volume instead. Several tests write raw bytes into the image and
 * then repair the checksum, so that only the intended check can fail.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <tuple>

#include "exfat/ExfatUpcase.h"
#include "exfat/ExfatVolume.h"
#include "fixtures/ExfatImageBuilder.h"
#include "fixtures/FatImageBuilder.h"
#include "fixtures/FileBytes.h"
#include "fixtures/RecoverResults.h"
#include "fixtures/ScannedDrive.h"
#include "recover/RecoverResult.h"
#include "scan/EntryChecks.h"
#include "scan/EntryTime.h"
#include "scan/RatingReason.h"
#include "seams/MessageTexts.h"
#include "volume/ExfatBootRegion.h"
#include "volume/ExfatLayout.h"
#include "volume/LittleEndian.h"
#include "volume/RawDisk.h"

namespace {

// An exFAT image scanned through the drive command.
struct ExfatScan {
    // The volume pointer is taken only after the scan, which is what fills the document. It can be
    // null when the image was not accepted as exFAT, so tests that use it assert it first.
    explicit ExfatScan(const ExfatImageBuilder& b) {
        drive.Scan(b.Image());
        volume = drive.doc.VolumeAs<ExfatVolume>();
    }
    // Returns the first entry with exactly this name, compared byte for byte, or -1 if there is
    // none. Directories are searched too, and a name that occurs twice gives the lower index.
    int Find(const std::string& name) const {
        for (int i = 0; i < drive.Entries().GetSize(); ++i)
            if (std::string(drive.Entries()[i].name) == name) return i;
        return -1;
    }
    // Files by name, with the rating and the reason each should have.
    using Rated = std::tuple<std::string, uint8_t, std::string>;
    // A failed ASSERT leaves only this method: the names after the missing one go unchecked, but
    // the calling test runs on.
    void ExpectRatings(const std::vector<Rated>& want) const {
        for (const auto& [name, rating, reason] : want) {
            const int i = Find(name);
            // Keeps -1 from being used as an index in the two checks below.
            ASSERT_GT(i, 0) << name;
            EXPECT_EQ(drive.Entries()[i].rating, rating) << name;
            EXPECT_EQ(RatingReasonText(drive.Entries(), i), reason) << name;
        }
    }
    // Recovers one entry into the temporary directory and returns the bytes of the file found
    // there under the entry's name. If recovery wrote no such file, the stream does not open and
    // the result is empty, so a comparison with non-empty data fails. Pass `result` to see the
    // outcome code as well.
    std::vector<uint8_t> Recover(int index, RecoverResult* result = nullptr) {
        const RecoverResult recovered = drive.Recover(index, out.path().string());
        if (result != nullptr) *result = recovered;
        std::ifstream in(out / std::string(drive.Entries()[index].name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    ScannedDrive drive;
    TempDir out;
    // Borrowed from the document in `drive` and not deleted here, so it must not be used after
    // this object is gone.
    ExfatVolume* volume = nullptr;
};

// The undamaged image is the baseline: no messages, and each failure flag at 0. The damage tests
// below look for changes from these values.
TEST(ExfatVolume, ReadsTheGeometryAndTheLabel) {
    ExfatImageBuilder b;
    ExfatScan s(b);
    ASSERT_NE(s.volume, nullptr);
    EXPECT_TRUE(s.drive.messages.messages.empty());
    EXPECT_EQ(s.drive.doc.FatType(), ExfatVolume::kFatType);
    const ExfatVolume& v = *s.volume;
    EXPECT_EQ(v.bootSectorInvalid, 0);
    EXPECT_EQ(v.fatFailed, 0);
    EXPECT_EQ(v.bytesPerSector, 512u);
    EXPECT_EQ(v.bytesPerCluster, 4096u);
    EXPECT_EQ(v.clusterCount, b.clusterCount);
    EXPECT_EQ(v.rootCluster, b.rootCluster);
    EXPECT_EQ(v.volumeLabel, "VARNEL");
    EXPECT_EQ(v.upcaseFallback, 0);
    EXPECT_EQ(v.bootChecksumFailed, 0);
}

// The volume's up-case table passes its checksum but is not the one the names were hashed
// with (here one that maps nothing): every deleted set of the root fails its name hash and
// was dropped without a word. The built-in table, which confirms them, is used instead, and
// `info` says why.
TEST(ExfatVolume, AnUpcaseTableThatFitsNoNameGivesWayToTheBuiltInOne) {
    ExfatImageBuilder b;
    const std::vector<std::string> names = {"/photo one.jpg", "/notes.txt", "/clip.mp4"};
    for (const std::string& name : names) b.AddFile(name, PatternBytes(5000));
    for (const std::string& name : names) b.Delete(name);
    uint8_t* root = b.Image().data() + b.ClusterOffset(b.rootCluster);
    // Steps through the root one entry at a time until the up-case table's entry. Nothing bounds
    // the walk: it relies on the builder having put that entry in the root.
    uint8_t* entry = root;
    while (entry[EXFAT_ENTRY_TYPE] != EXFAT_TYPE_UPCASE) entry += EXFAT_ENTRY_SIZE;
    // 128 little-endian units, 256 bytes in all, where each unit maps to itself: 'a' (0x61) stays
    // 0x61 instead of becoming 'A' (0x41). A name with small letters therefore hashes differently
    // than when it was written.
    std::vector<uint8_t> identity;
    for (uint16_t unit = 0; unit < 128; ++unit) {
        identity.push_back(static_cast<uint8_t>(unit));
        identity.push_back(0);
    }
    // Overwrites the start of the table's own first cluster. The 256 bytes fit easily in its 4096.
    std::copy(identity.begin(), identity.end(),
              b.Image().begin() + static_cast<std::ptrdiff_t>(b.ClusterOffset(
                                      ReadLe32(entry + EXFAT_TABLE_FIRST_CLUSTER))));
    // Length and checksum must describe the new table. Otherwise it would be turned down for its
    // checksum, and the test would not reach the case where a valid table matches no name.
    WriteLe64(entry + EXFAT_TABLE_DATA_LENGTH, identity.size());
    WriteLe32(entry + EXFAT_UPCASE_CHECKSUM, ExfatTableChecksum(identity.data(), identity.size()));
    ExfatScan s(b);
    ASSERT_NE(s.volume, nullptr);
    EXPECT_EQ(s.volume->upcaseFallback, 2);
    // Exactly one message, although three names failed with the volume's table: it is given for
    // the volume, not for each name.
    ASSERT_EQ(s.drive.messages.messages.size(), 1u);
    EXPECT_EQ(s.drive.messages.messages[0].text, TEXT_UPCASE_NOT_FITTING);
    for (const char* name : {"photo one.jpg", "notes.txt", "clip.mp4"})
        EXPECT_GT(s.Find(name), 0) << name;
}

// The main boot region passes its checks and its checksum, but its root cluster is damaged:
// its geometry leads to no allocation bitmap. The backup region, whose does, serves instead of
// the volume being refused.
TEST(ExfatVolume, ABootRegionThatLeadsToNoBitmapGivesWayToTheOther) {
    ExfatImageBuilder b;
    // The return value is the file's first cluster. It serves below as a root cluster that is in
    // range but holds file data.
    const uint32_t photo = b.AddFile("/photo.jpg", PatternBytes(5000));
    b.Delete("/photo.jpg");
    uint8_t* region = b.Image().data();
    WriteLe32(region + EXFAT_ROOT_CLUSTER, photo);
    // Taken after the root cluster was changed, so the damaged region still passes. Computed
    // earlier, it would fail the checksum and the backup would be chosen for that reason instead.
    const uint32_t checksum = ExfatBootChecksum(region, 512);
    // Sector 11 of the region holds the checksum repeated through the whole sector, 128 copies of
    // 4 bytes, so each copy has to be replaced.
    for (size_t at = 11 * 512; at < 12 * 512; at += 4) WriteLe32(region + at, checksum);
    ExfatScan s(b);
    ASSERT_NE(s.volume, nullptr);
    EXPECT_EQ(s.volume->fatFailed, 0);
    EXPECT_EQ(s.volume->bootRegionSector, EXFAT_BACKUP_BOOT_REGION);
    // The damaged main region names the photo's cluster, so this value can only have come from the
    // backup.
    EXPECT_EQ(s.volume->rootCluster, b.rootCluster);
    EXPECT_GT(s.Find("photo.jpg"), 0);
}

// The plain case from end to end: one deleted file beside a live one in a live directory, stored
// in one run of three clusters (10000 bytes at 4096 each).
TEST(ExfatVolume, ADeletedContiguousFileComesBackWholeAndGood) {
    ExfatImageBuilder b;
    b.AddDirectory("/DCIM");
    const std::vector<uint8_t> data = JpegLikeBytes(10000);
    b.AddFile("/DCIM/Foto Café.jpg", data);
    b.AddFile("/DCIM/keep.txt", Bytes("live"));
    b.Delete("/DCIM/Foto Café.jpg");
    ExfatScan s(b);
    const int i = s.Find("Foto Café.jpg");
    ASSERT_GT(i, 0);
    const FoundEntry& r = s.drive.Entries()[i];
    EXPECT_EQ(r.kind, KIND_FILE);
    EXPECT_EQ(r.size, 10000u);
    EXPECT_EQ(r.rating, RATING_GOOD);
    EXPECT_EQ(RatingReasonText(s.drive.Entries(), i), "all clusters free, content is a JPEG");
    // A live file is not a finding, even though its directory is read to reach the deleted one.
    EXPECT_EQ(s.Find("keep.txt"), -1);
    RecoverResult result;
    EXPECT_EQ(s.Recover(i, &result), data);
    EXPECT_EQ(result, RecoverResult{RecoverCode::Done});
}

// Two files written in turns, as two programs saving at once: their clusters interleave.
struct Interleaved {
    // `b` is declared first and filled in the constructor body, when `a` and `c` already hold
    // their data.
    ExfatImageBuilder b;
    std::vector<uint8_t> a = PatternBytes(4 * 4096, 3);
    // 16284 bytes, 100 short of four full clusters, so the last cluster is partly used and
    // recovery has to stop at the length and not at the cluster's end.
    std::vector<uint8_t> c = PatternBytes(4 * 4096 - 100, 7);
    // With `keepFatChain` the FAT links outlast the delete and the real order of the clusters can
    // still be read. Without it only the first cluster and the length remain, and a straight run
    // from there would mix the two files.
    explicit Interleaved(bool keepFatChain) {
        b.AddInterleavedFiles("/a.bin", a, "/c.bin", c);
        b.Delete("/a.bin", keepFatChain);
        b.Delete("/c.bin", keepFatChain);
    }
};

// Both files are recovered from one scan. Comparing the bytes proves that the chain was followed,
// since a contiguous read would give a.bin some of c.bin's clusters.
TEST(ExfatVolume, FragmentedFilesWhoseChainSurvivedComeBackWholeAndGood) {
    Interleaved v(true);  // the Linux kernel driver leaves the chain
    ExfatScan s(v.b);
    for (const auto& [name, data] : {std::pair{"a.bin", v.a}, std::pair{"c.bin", v.c}}) {
        const int i = s.Find(name);
        ASSERT_GT(i, 0) << name;
        EXPECT_EQ(s.drive.Entries()[i].rating, RATING_GOOD) << name;
        EXPECT_EQ(s.Recover(i), data) << name;
    }
}

// The clusters are free, but nothing on the volume shows their order any more, so the rating stops
// at fair.
TEST(ExfatVolume, AFragmentedFileWhoseChainIsGoneIsNeverGood) {
    Interleaved v(false);  // the FUSE driver clears it
    ExfatScan s(v.b);
    for (const char* name : {"a.bin", "c.bin"}) {
        const int i = s.Find(name);
        ASSERT_GT(i, 0) << name;
        EXPECT_EQ(s.drive.Entries()[i].rating, RATING_FAIR) << name;
    }
}

TEST(ExfatVolume, AChainThatNoLongerFitsFallsBackAndIsNotGood) {
    // A link into a cluster in use, a loop, a chain too short for the length: none is exact.
    for (int damage = 0; damage < 3; ++damage) {
        // Built anew for each kind of damage, so that one does not add to the next.
        Interleaved v(true);
        // The two files take turns, so first + 2 is the second cluster of a.bin and first + 1
        // belongs to c.bin.
        const uint32_t first = v.b.FirstCluster("/a.bin");
        if (damage == 0) v.b.SetAllocated(first + 2, true);
        // The chain now runs first, first + 2, first and so on, and would never end if it were
        // followed without a limit.
        if (damage == 1) v.b.SetFatEntry(first + 2, first);
        // The chain ends after two clusters, 8192 bytes, while the length of 16384 needs four.
        if (damage == 2) v.b.SetFatEntry(first + 2, EXFAT_END_OF_CHAIN);
        ExfatScan s(v.b);
        const int i = s.Find("a.bin");
        ASSERT_GT(i, 0) << damage;
        EXPECT_EQ(s.drive.Entries()[i].rating, RATING_FAIR) << damage;
    }
}

// What the bytes recovery would write say, read through the file's own plan: its run, its
// chain, zeros past the valid data length.
TEST(ExfatVolume, ContentThatIsNotOfTheNamesTypeIsAtBestFair) {
    ExfatImageBuilder b;
    b.AddFile("/photo.jpg", JpegLikeBytes(10000, 1));
    b.AddFile("/random.jpg", RandomBytes(10000, 2));
    ExfatFileOptions chained;
    // Counted from the root's first cluster, to give the chained file places of its own choosing.
    const uint32_t base = b.FirstCluster("/") + 20;
    chained.clusters = {base + 3, base, base + 6};  // the start of the file is not first
    // 12278 bytes fill three clusters, one for each in the list. The JPEG start lies in base + 3
    // and the end in base + 6, so the content looks right only if it is read in chain order.
    b.AddFile("/chained.jpg", JpegLikeBytes(3 * 4096 - 10, 3), chained);
    ExfatFileOptions unwritten;
    // Only the first 4096 of 10000 bytes count as written. The JPEG start is still seen, but the
    // end is read as zeros, which gives a different reason than for random.jpg.
    unwritten.validDataLength = 4096;  // the end mark lies in what reads as zeros
    b.AddFile("/preallocated.jpg", JpegLikeBytes(10000, 4), unwritten);
    // Random bytes under a .txt name are not held against the file: its reason has no word on
    // content and it stays good.
    b.AddFile("/notes.txt", RandomBytes(3000, 5));
    for (const char* path :
         {"/photo.jpg", "/random.jpg", "/chained.jpg", "/preallocated.jpg", "/notes.txt"})
        b.Delete(path, true);
    ExfatScan s(b);
    const std::vector<ExfatScan::Rated> want = {
        {"photo.jpg", RATING_GOOD, "all clusters free, content is a JPEG"},
        {"random.jpg", RATING_FAIR, "content is not a JPEG"},
        {"chained.jpg", RATING_GOOD, "all clusters free, content is a JPEG"},
        {"preallocated.jpg", RATING_FAIR, "content does not end as a JPEG does"},
        {"notes.txt", RATING_GOOD, "all clusters free"},
    };
    s.ExpectRatings(want);
}

// A file deleted, its clusters written again by a file deleted later: both sets name the same
// clusters, at most one is right, and neither is "good".
TEST(ExfatVolume, TwoDeletedFilesClaimingTheSameClustersAreNeitherGood) {
    // first.bin takes three clusters, first to first + 2. second.bin is placed on first + 5 and
    // first + 2, so the two share just one cluster. apart.bin on first + 10 touches neither and
    // shows that the lower rating is not given to the whole volume.
    ExfatImageBuilder b;
    b.AddDirectory("/old");
    b.AddFile("/old/first.bin", PatternBytes(3 * 4096, 1));
    b.Delete("/old/first.bin");
    ExfatFileOptions chained;
    const uint32_t first = b.FirstCluster("/old/first.bin");
    chained.clusters = {first + 5, first + 2};  // a chain through the first file's last cluster
    b.AddFile("/second.bin", PatternBytes(2 * 4096, 2), chained);
    b.Delete("/second.bin", true);
    ExfatFileOptions apart;
    apart.clusters = {first + 10};
    b.AddFile("/apart.bin", PatternBytes(4096, 3), apart);
    b.Delete("/apart.bin", true);
    ExfatScan s(b);
    // Each reason names the other file by its full path, so the claim is found across directories
    // and reported from both sides.
    const std::vector<ExfatScan::Rated> want = {
        {"first.bin", RATING_FAIR, "shares clusters with /second.bin"},
        {"second.bin", RATING_FAIR, "shares clusters with /old/first.bin"},
        {"apart.bin", RATING_GOOD, "all clusters free, content not read"},
    };
    s.ExpectRatings(want);
}

TEST(ExfatVolume, ASetChangedSinceTheDeleteIsKeptButRatedFair) {
    ExfatImageBuilder b;
    b.AddFile("/report.pdf", PatternBytes(5000));
    b.Delete("/report.pdf");
    // The set checksum is deliberately not recomputed. The modified time is no part of the name
    // hash or the lengths, so the set still makes sense as one file.
    b.Image()[b.EntryOffset("/report.pdf") + EXFAT_MODIFY_TIME] ^= 0x01;  // only the checksum fails
    ExfatScan s(b);
    const int i = s.Find("report.pdf");
    ASSERT_GT(i, 0);
    EXPECT_EQ(s.drive.Entries()[i].rating, RATING_FAIR);
}

TEST(ExfatVolume, SetsThatAreNoLongerOneFileAreNotListed) {
    // `entry` counts within the set: 0 is the file entry, 1 the stream extension, 2 the name
    // entry. `offset` is the byte inside that entry which gets `value`.
    struct Case {
        const char* what;
        size_t entry;
        size_t offset;
        uint8_t value;
    };
    // The name has 15 units and fills one name entry, so the true secondary count is 2. A length
    // of 40 would need three name entries, and a count of 1 leaves no room for any. In the last
    // case the byte at + 4 adds 4294967296 to the valid length, far beyond the 9000 bytes of data.
    const Case cases[] = {
        {"name unit changed: hash fails", 2, EXFAT_NAME_UNITS, 'X'},
        {"name length longer than the name entries", 1, EXFAT_NAME_LENGTH, 40},
        {"secondary count too small", 0, EXFAT_SECONDARY_COUNT, 1},
        {"stream entry gone", 1, EXFAT_ENTRY_TYPE, 0x03},
        {"name entry live again", 2, EXFAT_ENTRY_TYPE, EXFAT_TYPE_NAME},
        {"valid data length beyond the data length", 1, EXFAT_VALID_DATA_LENGTH + 4, 1},
    };
    for (const Case& c : cases) {
        ExfatImageBuilder b;
        b.AddFile("/Urlaub 2024.mov", PatternBytes(9000));
        b.Delete("/Urlaub 2024.mov");
        b.Image()[b.EntryOffset("/Urlaub 2024.mov", c.entry) + c.offset] = c.value;
        b.RecomputeSetChecksum("/Urlaub 2024.mov");  // what is checked is the set's sense
        ExfatScan s(b);
        EXPECT_EQ(s.Find("Urlaub 2024.mov"), -1) << c.what;
    }
}

// A 4096-byte cluster holds 128 entries of 32 bytes. After 127 entries of padding the file entry
// is number 127, and the rest of its set begins the directory's second cluster. A reader that
// handles clusters one by one would see two broken pieces.
TEST(ExfatVolume, ASetAcrossAClusterBoundaryIsRead) {
    ExfatImageBuilder b;
    b.AddDirectory("/DCIM", 2);
    b.Pad("/DCIM", 127);  // the file entry is the last of the first cluster
    const std::vector<uint8_t> data = JpegLikeBytes(6000);
    b.AddFile("/DCIM/A long name that needs two name entries.jpg", data);
    b.Delete("/DCIM/A long name that needs two name entries.jpg");
    ExfatScan s(b);
    const int i = s.Find("A long name that needs two name entries.jpg");
    ASSERT_GT(i, 0);
    EXPECT_EQ(s.drive.Entries()[i].rating, RATING_GOOD);
    EXPECT_EQ(s.Recover(i), data);
}

TEST(ExfatVolume, BytesPastTheValidDataLengthComeBackAsZeros) {
    ExfatImageBuilder b;
    std::vector<uint8_t> data = PatternBytes(10000);
    ExfatFileOptions o;
    // 4500 is a multiple of neither 512 nor 4096, so zeros that began at a sector or cluster
    // boundary would be noticed.
    o.validDataLength = 4500;  // preallocated: the rest was never written by the owner
    b.AddFile("/video.mp4", data, o);
    b.Delete("/video.mp4");
    ExfatScan s(b);
    const int i = s.Find("video.mp4");
    ASSERT_GT(i, 0);
    // Done after the full pattern went to the builder: only the expected bytes change here, not
    // the image.
    std::fill(data.begin() + 4500, data.end(), 0);
    EXPECT_EQ(s.Recover(i), data);
}

TEST(ExfatVolume, ARenameLeavesNoDeletedFile) {
    ExfatImageBuilder b;
    b.AddFile("/a.txt", PatternBytes(3000));
    // The new name needs more name entries than the old one, so the set cannot be rewritten in
    // place and the old one stays behind, marked as not in use. On its own it looks like a deleted
    // file.
    b.Rename("/a.txt", "a much longer name than before.txt");
    // A real delete in the same directory, to show that deleted files are still listed when the
    // leftover is not.
    b.AddFile("/gone.txt", PatternBytes(100));
    b.Delete("/gone.txt");
    ExfatScan s(b);
    EXPECT_EQ(s.Find("a.txt"), -1);
    EXPECT_GT(s.Find("gone.txt"), 0);
}

// What renames and moves leave, and deletes after them: every file that was deleted is listed
// once, and nothing a rename left behind is.
TEST(ExfatVolume, RenameLeftoversAreNeverListedAndADeletedFileOnce) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*make)(ExfatImageBuilder&);
        std::vector<std::string> listed;  // the deleted files, in list order (depth first)
    };
    ExfatFileOptions later;
    later.modified = 0x58B16B4Fu;  // two minutes after the builder's default
    // Static, because a lambda without captures can still use it. The local `later` could not be
    // used there.
    static const ExfatFileOptions kLater = later;
    // When two sets describe one file, the table says which name is expected: a.bin, the older
    // one, after a rename within a directory, but moved.bin after a move into /d.
    const Case cases[] = {
        {"renamed, then deleted",
         [](ExfatImageBuilder& b) {
             b.AddFile("/a.bin", PatternBytes(9000, 1));
             b.Rename("/a.bin", "a much longer name than before.bin");
             b.Delete("/a much longer name than before.bin");
         },
         {"a.bin"}},
        {"moved to another directory, then deleted",
         [](ExfatImageBuilder& b) {
             b.AddDirectory("/d");
             b.AddFile("/a.bin", PatternBytes(9000, 1));
             b.Move("/a.bin", "/d/moved.bin");
             b.Delete("/d/moved.bin");
         },
         {"moved.bin"}},
        {"moved into a directory deleted later",
         [](ExfatImageBuilder& b) {
             b.AddDirectory("/d");
             b.AddFile("/a.bin", PatternBytes(9000, 1));
             b.Move("/a.bin", "/d/moved.bin");
             // Deleting the directory also deletes what it contains, so moved.bin counts as
             // deleted although it was not named itself.
             b.Delete("/d");
         },
         {"moved.bin"}},
        // An empty file's old set is all an empty file deleted for real leaves, times and all:
        // it stays.
        {"an empty file renamed",
         [](ExfatImageBuilder& b) {
             b.AddFile("/e.txt", {});
             b.Rename("/e.txt", "e renamed with a longer name.txt");
         },
         {"e.txt"}},
        {"an empty file renamed, then deleted",
         [](ExfatImageBuilder& b) {
             b.AddFile("/e.txt", {});
             b.Rename("/e.txt", "e renamed with a longer name.txt");
             b.Delete("/e renamed with a longer name.txt");
         },
         {"e.txt", "e renamed with a longer name.txt"}},
        {"two empty files made and deleted together",
         [](ExfatImageBuilder& b) {
             b.AddFile("/one.txt", {});
             b.AddFile("/two.txt", {});
             b.Delete("/one.txt");
             b.Delete("/two.txt");
         },
         {"one.txt", "two.txt"}},
        {"deleted, then another file deleted from the same clusters",
         [](ExfatImageBuilder& b) {
             b.AddFile("/first.bin", PatternBytes(9000, 1));
             b.Delete("/first.bin");
             // Same length and same clusters as first.bin. Apart from the name, the modified time
             // is what tells this second file from a renamed first one, so both are expected in
             // the list.
             b.AddFile("/second.bin", PatternBytes(9000, 2), kLater);
             b.Delete("/second.bin");
         },
         {"first.bin", "second.bin"}},
        {"deleted, then a live file in its clusters",
         [](ExfatImageBuilder& b) {
             b.AddFile("/first.bin", PatternBytes(9000, 1));
             b.Delete("/first.bin");
             // The clusters now belong to a live file, and the expected list is empty: the old set
             // is not offered at all, not even with a low rating.
             b.AddFile("/live.bin", PatternBytes(9000, 2), kLater);
         },
         {}},
    };
    for (const Case& c : cases) {
        ExfatImageBuilder b;
        c.make(b);
        ExfatScan s(b);
        std::vector<std::string> listed;
        // Entry 0 is left out, as in the lookups that ask for an index above 0. The test of the
        // kind drops directories such as the deleted /d.
        for (int i = 1; i < s.drive.Entries().GetSize(); ++i)
            if (s.drive.Entries()[i].kind == KIND_FILE)
                listed.emplace_back(s.drive.Entries()[i].name);
        // Comparing whole vectors also catches a file listed twice or in another order.
        EXPECT_EQ(listed, c.listed) << c.what;
    }
}

// The file is looked up under its first name, the one the list keeps after a rename and a delete.
// The shared clusters of the two sets must not lower the rating as they do for two different
// files.
TEST(ExfatVolume, AFileRenamedThenDeletedIsGoodAndComesBackWhole) {
    ExfatImageBuilder b;
    const std::vector<uint8_t> data = JpegLikeBytes(9000, 4);
    b.AddFile("/IMG_0001.jpg", data);
    b.Rename("/IMG_0001.jpg", "Holiday in the mountains, first day.jpg");
    b.Delete("/Holiday in the mountains, first day.jpg");
    ExfatScan s(b);
    const int i = s.Find("IMG_0001.jpg");
    ASSERT_GT(i, 0);
    EXPECT_EQ(RatingReasonText(s.drive.Entries(), i), "all clusters free, content is a JPEG");
    EXPECT_EQ(s.Recover(i), data);
}

TEST(ExfatVolume, ADeletedTreeIsWalkedWithItsNamesAndTimes) {
    ExfatImageBuilder b;
    b.AddDirectory("/Trip");
    b.AddDirectory("/Trip/Day 1");
    ExfatFileOptions o;
    // Hundredths of a second added to a time stored in steps of two seconds: 150 turns 13:18:30
    // into 13:18:31.50.
    o.modified10ms = 150;
    // The top bit marks the offset as valid and the rest counts quarter hours, so 8 is two hours.
    o.modifiedUtcOffset = 0x80 | 8;  // +02:00
    const std::vector<uint8_t> data = PatternBytes(7000);
    b.AddFile("/Trip/Day 1/Страна чудес.jpg", data, o);
    b.Delete("/Trip");
    ExfatScan s(b);
    const int dir = s.Find("Day 1");
    const int file = s.Find("Страна чудес.jpg");
    ASSERT_GT(dir, 0);
    // A directory comes before its contents, and the file lies one level below it.
    ASSERT_GT(file, dir);
    EXPECT_EQ(s.drive.Entries()[dir].kind, KIND_DELETED_DIR);
    EXPECT_EQ(s.drive.Entries()[file].level, s.drive.Entries()[dir].level + 1);
    EXPECT_EQ(FormatEntryTime(s.drive.Entries()[file].modified), "2024-05-17T13:18:31.50+02:00");
    EXPECT_EQ(s.Recover(file), data);
}

TEST(ExfatVolume, TheBackupBootRegionServesWhenTheMainOneIsGone) {
    ExfatImageBuilder b;
    b.AddFile("/x.bin", PatternBytes(3000));
    b.Delete("/x.bin");
    std::fill_n(b.Image().begin(), 512, 0);  // the main boot sector
    ExfatScan s(b);
    ASSERT_NE(s.volume, nullptr);
    EXPECT_EQ(s.volume->bootRegionSector, EXFAT_BACKUP_BOOT_REGION);
    EXPECT_GT(s.Find("x.bin"), 0);
}

TEST(ExfatVolume, AMainRegionFailingItsChecksumGivesWayToTheBackup) {
    ExfatImageBuilder b;
    b.Image()[0x78] ^= 0xFF;  // boot code: the geometry still reads, the checksum does not
    ExfatScan s(b);
    ASSERT_NE(s.volume, nullptr);
    EXPECT_EQ(s.volume->bootRegionSector, EXFAT_BACKUP_BOOT_REGION);
    // This flag speaks of the region in use. The backup passes its checksum, so the main region's
    // failure does not show here.
    EXPECT_EQ(s.volume->bootChecksumFailed, 0);
}

// Adding 3 selects the top byte of a little-endian 32-bit field, so 0x7F there makes a value of at
// least 2130706432. In the two shift fields it means a shift by 127.
TEST(ExfatVolume, GeometryOutOfRangeIsRefusedWithTheBootSectorMessage) {
    for (size_t offset : {EXFAT_BYTES_PER_SECTOR_SHIFT, EXFAT_SECTORS_PER_CLUSTER_SHIFT,
                          EXFAT_CLUSTER_COUNT + 3, EXFAT_FAT_OFFSET + 3, EXFAT_ROOT_CLUSTER + 3}) {
        ExfatImageBuilder b;
        // Both regions get the same damage, the backup at sector 12 as well. Otherwise the backup
        // would serve and nothing would be refused.
        for (size_t region : {size_t{0}, size_t{12 * 512}}) b.Image()[region + offset] = 0x7F;
        ExfatScan s(b);
        ASSERT_NE(s.volume, nullptr);
        EXPECT_EQ(s.volume->bootSectorInvalid, 1) << offset;
        EXPECT_EQ(s.drive.Entries().GetSize(), 2) << offset;
    }
}

// Random damage anywhere in a small volume: the scan and the recovery of everything found
// never crash, hang or write to the image.
TEST(ExfatVolume, DamagedVolumesNeitherCrashNorChangeTheImage) {
    ExfatImageBuilder base;
    base.AddDirectory("/A");
    base.AddFile("/A/one.bin", PatternBytes(9000, 1));
    base.AddFile("/two.bin", PatternBytes(20000, 2));
    base.AddDirectory("/A/B");
    base.AddFile("/A/B/three.bin", PatternBytes(5000, 3));
    base.Delete("/A");
    // A fixed seed, so a variant that fails does so again on the next run.
    std::mt19937 random(13);
    for (int variant = 0; variant < 60; ++variant) {
        // A fresh copy each time: damage does not build up from variant to variant, and `image`
        // stays the reference for the comparison at the end.
        ExfatImageBuilder b = base;
        std::vector<uint8_t>& image = b.Image();
        const size_t heap = size_t{b.clusterHeapOffset} * 512;
        // 10 of the 40 writes may land anywhere in the image, the other 30 in front of or within
        // the first 16 clusters of the heap.
        for (int k = 0; k < 40; ++k) {
            // Mostly the metadata: boot region, FAT and the first clusters of the heap.
            const size_t span = k % 4 == 0 ? image.size() : heap + 16 * 4096;
            image[random() % span] = static_cast<uint8_t>(random());
        }
        ExfatScan s(b);
        // Damage may leave nothing that is recognised as exFAT. That is allowed, and the variant
        // then only shows that the scan returned.
        if (s.volume == nullptr) continue;
        for (int i = 1; i < s.drive.Entries().GetSize(); ++i)
            if (s.drive.Entries()[i].kind == KIND_FILE) s.Recover(i);
        // One byte longer than the image, so that a file that has grown gives a longer read and
        // fails the comparison.
        std::vector<uint8_t> after(image.size() + 1);
        std::ifstream in(s.drive.ImagePath(), std::ios::binary);
        in.read(reinterpret_cast<char*>(after.data()), static_cast<std::streamsize>(after.size()));
        after.resize(static_cast<size_t>(in.gcount()));
        // Compared inside EXPECT_TRUE so that a failure prints the variant and not the bytes of
        // two images.
        EXPECT_TRUE(after == image) << variant;
    }
}

}  // namespace
